/*
 * Parses the text of a $filter into a tree and tests records against it. Filter::parse sends the
 * text through tokenize and then through a recursive-descent Parser. Filter::matches walks the
 * tree with evaluate, asks the caller's resolver for the value of each column it reaches, and
 * accepts the record only when the result is boolean true. What can't be parsed leaves as a
 * FilterError, whose kind tells bad syntax, an unknown function and a simulated server error
 * apart.
 */
#include "support/odata_filter.h"

#include <QList>
#include <vector>

namespace odata {

// The kind decides which fields count. A comparison holds its left side in args[0] and its right
// side in args[1]; "in" holds the tested operand first and the list's values after it. Not has one
// argument, And and Or have two, literals and columns none.
struct Filter::Node
{
    enum class Kind { Literal, Column, Call, Compare, And, Or, Not };
    Kind kind = Kind::Literal;
    Json value; // Literal
    QString name; // Column, Call (lower-case), Compare (operator)
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using NodePtr = std::shared_ptr<const Filter::Node>;
using Node = Filter::Node;

// `pos` is the offset in the filter text, kept for error messages.
struct Token
{
    enum class Kind { Word, Number, Text, Open, Close, Comma, End } kind;
    QString text;
    int pos = 0;
};

// Never returns, so a branch that ends in this call needs no return value of its own.
[[noreturn]] void syntax(const QString &what, int pos)
{
    throw FilterError(FilterError::Kind::Syntax,
                      QStringLiteral("Invalid $filter at %1: %2").arg(pos).arg(what).toStdString());
}

// Splits the text in one pass from left to right, without judging the order of the tokens; that is
// the parser's part.
QList<Token> tokenize(const QString &s)
{
    QList<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == '(') {
            out.append({Token::Kind::Open, "(", i});
            ++i;
            continue;
        }
        if (c == ')') {
            out.append({Token::Kind::Close, ")", i});
            ++i;
            continue;
        }
        if (c == ',') {
            out.append({Token::Kind::Comma, ",", i});
            ++i;
            continue;
        }
        if (c == '\'') {
            // The opening quote's place is kept, so that an unterminated text is reported where it
            // began.
            const int start = i++;
            QString text;
            for (;;) {
                if (i >= n)
                    syntax(QStringLiteral("unterminated text"), start);
                if (s[i] == '\'') {
                    // Bound as written: the doubled quote stays two quotes.
                    if (i + 1 < n && s[i + 1] == '\'') {
                        text += QStringLiteral("''");
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            // Parentheses inside a quoted value must balance too. "(a)" comes back to 0 and
            // passes; ")(" drops to -1 and stops there, since its sum of 0 would hide the wrong
            // order.
            int depth = 0;
            for (const QChar ch : text) {
                depth += ch == '(' ? 1 : (ch == ')' ? -1 : 0);
                if (depth < 0)
                    break;
            }
            if (depth != 0)
                throw FilterError(FilterError::Kind::ServerError,
                                  QStringLiteral("Unbalanced parenthesis in the value at %1").arg(start).toStdString());
            out.append({Token::Kind::Text, text, start});
            continue;
        }
        // A minus belongs to the number only when a digit follows at once. The loop lets several
        // dots through; "1.2.3" fails later, when parseOperand converts it.
        if (c.isDigit() || (c == '-' && i + 1 < n && s[i + 1].isDigit())) {
            const int start = i++;
            while (i < n && (s[i].isDigit() || s[i] == '.'))
                ++i;
            out.append({Token::Kind::Number, s.mid(start, i - start), start});
            continue;
        }
        // A slash stays within the word, so a path such as A/B reaches the resolver as one column
        // name.
        if (c.isLetter() || c == '_') {
            const int start = i++;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == '_' || s[i] == '/'))
                ++i;
            out.append({Token::Kind::Word, s.mid(start, i - start), start});
            continue;
        }
        syntax(QStringLiteral("unexpected '%1'").arg(c), i);
    }
    // The parser relies on this last token: it can look at the current one without checking for
    // the end of the list.
    out.append({Token::Kind::End, {}, n});
    return out;
}

// Matched in lower case. "in" is not listed because it takes a list in parentheses and has a parse
// step of its own.
const QStringList kComparisons = {"eq", "ne", "neq", "gt", "ge", "lt", "le"};
const QStringList kFunctions = {"contains", "startswith", "endswith", "tolower", "toupper"};

// One method per level of precedence, each calling the next tighter one: or, and, not, comparison,
// operand. So "A eq 1 or B eq 2 and C eq 3" groups as A or (B and C). The position only moves
// forward, so a parser serves for one text.
class Parser
{
public:
    explicit Parser(QList<Token> tokens)
        : m_tokens(std::move(tokens))
    {}

    NodePtr parseAll()
    {
        NodePtr root = parseOr();
        // Anything left over is an error; "A eq 1 B" would otherwise pass as "A eq 1".
        if (peek().kind != Token::Kind::End)
            syntax(QStringLiteral("unexpected '%1'").arg(peek().text), peek().pos);
        return root;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    // Taking the End token moves past the list, so whoever takes it must throw before peeking
    // again, as the callers here do.
    Token next() { return m_tokens[m_pos++]; }
    bool isWord(const char *word) const
    {
        return peek().kind == Token::Kind::Word && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    static NodePtr make(Node::Kind kind, QString name, std::vector<NodePtr> args)
    {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->name = std::move(name);
        node->args = std::move(args);
        return node;
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        // The loop groups from the left: "A or B or C" becomes (A or B) or C.
        while (isWord("or")) {
            next();
            left = make(Node::Kind::Or, {}, {left, parseAnd()});
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isWord("and")) {
            next();
            left = make(Node::Kind::And, {}, {left, parseNot()});
        }
        return left;
    }

    NodePtr parseNot()
    {
        // Calls itself, so "not not A" is accepted. It sits above the comparison, so "not A eq 1"
        // negates the whole of "A eq 1".
        if (isWord("not")) {
            next();
            return make(Node::Kind::Not, {}, {parseNot()});
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseOperand();
        // Without an operator the operand stands alone, which is how contains(...) serves as a
        // condition. Only one comparison is taken: the second "eq" in "A eq 1 eq 2" is left for
        // parseAll to reject.
        if (peek().kind == Token::Kind::Word && kComparisons.contains(peek().text.toLower())) {
            QString op = next().text.toLower();
            if (op == "neq")
                op = "ne";
            return make(Node::Kind::Compare, op, {left, parseOperand()});
        }
        if (isWord("in"))
            return parseIn(left);
        return left;
    }

    // "Column in (v1, v2, ...)": true when the column equals one of the values.
    NodePtr parseIn(NodePtr left)
    {
        const int pos = next().pos;
        if (next().kind != Token::Kind::Open)
            syntax(QStringLiteral("missing '(' after in"), pos);
        // The tested operand goes first, so the values of the list start at index 1.
        std::vector<NodePtr> args{left};
        // An empty list is accepted, and "A in ()" is then true for no record.
        if (peek().kind != Token::Kind::Close) {
            args.push_back(parseOperand());
            while (peek().kind == Token::Kind::Comma) {
                next();
                args.push_back(parseOperand());
            }
        }
        if (next().kind != Token::Kind::Close)
            syntax(QStringLiteral("missing ')' after in list"), pos);
        return make(Node::Kind::Compare, QStringLiteral("in"), std::move(args));
    }

    NodePtr parseOperand()
    {
        const Token t = next();
        switch (t.kind) {
        case Token::Kind::Open: {
            // Parentheses start again at the loosest level, so they can hold a whole condition or
            // a single value.
            NodePtr inner = parseOr();
            if (next().kind != Token::Kind::Close)
                syntax(QStringLiteral("missing ')'"), t.pos);
            return inner;
        }
        case Token::Kind::Text: {
            auto node = std::make_shared<Node>();
            node->value = t.text.toStdString();
            return node;
        }
        case Token::Kind::Number: {
            auto node = std::make_shared<Node>();
            bool ok = false;
            // Whole numbers stay 64-bit integers; one too large for that fails the conversion and
            // becomes a syntax error.
            if (t.text.contains('.')) {
                const double d = t.text.toDouble(&ok);
                node->value = d;
            } else {
                const qint64 v = t.text.toLongLong(&ok);
                node->value = v;
            }
            if (!ok)
                syntax(QStringLiteral("bad number '%1'").arg(t.text), t.pos);
            return node;
        }
        case Token::Kind::Word: {
            const QString lower = t.text.toLower();
            // A word directly before a parenthesis is taken as a function call, ahead of the
            // checks for literals and reserved words.
            if (peek().kind == Token::Kind::Open) {
                if (!kFunctions.contains(lower))
                    throw FilterError(FilterError::Kind::UnknownFunction,
                                      QStringLiteral("Unknown function '%1' in $filter").arg(t.text).toStdString());
                next();
                std::vector<NodePtr> args;
                if (peek().kind != Token::Kind::Close) {
                    args.push_back(parseOr());
                    while (peek().kind == Token::Kind::Comma) {
                        next();
                        args.push_back(parseOr());
                    }
                }
                if (next().kind != Token::Kind::Close)
                    syntax(QStringLiteral("missing ')' after arguments of %1").arg(t.text), t.pos);
                // The count is enforced here because evaluate indexes the arguments without
                // checking.
                const size_t wanted = (lower == "tolower" || lower == "toupper") ? 1 : 2;
                if (args.size() != wanted)
                    syntax(QStringLiteral("%1 takes %2 argument(s)").arg(t.text).arg(wanted), t.pos);
                return make(Node::Kind::Call, lower, std::move(args));
            }
            // These literals are recognised in any case, whereas a column's name goes to the
            // resolver as it was typed.
            if (lower == "true" || lower == "false" || lower == "null") {
                auto node = std::make_shared<Node>();
                node->value = lower == "null" ? Json(nullptr) : Json(lower == "true");
                return node;
            }
            // An operator word where a value belongs, as in "A eq and", is an error instead of a
            // column of that name.
            if (lower == "and" || lower == "or" || lower == "not" || kComparisons.contains(lower))
                syntax(QStringLiteral("unexpected '%1'").arg(t.text), t.pos);
            return make(Node::Kind::Column, t.text, {});
        }
        default:
            syntax(t.kind == Token::Kind::End ? QStringLiteral("unexpected end")
                                              : QStringLiteral("unexpected '%1'").arg(t.text),
                   t.pos);
        }
    }

    QList<Token> m_tokens;
    int m_pos = 0;
};

// SQL LIKE: "_" matches one character, "%" any run (also none).
bool likeMatch(const QString &text, const QString &pattern)
{
    // `starP` is the place of the last "%" and `starT` where the text after its run begins. On a
    // mismatch the run takes one more character and matching resumes behind the "%". With "%bc" on
    // "abbc", the run grows to "a", "b" matches but "c" meets "b", so the run grows to "ab" and
    // the rest fits.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, and a "%" left at the end still matches an empty run.
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

// Values are not converted: null, numbers and texts all count as false.
bool truthy(const Json &v) { return v.is_boolean() && v.get<bool>(); }

QString asText(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

bool equalValues(const Json &a, const Json &b)
{
    // Null equals null and nothing else, so "A eq null" finds the empty columns.
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    // Compared as doubles, so the integer 1 equals 1.0.
    if (a.is_number() && b.is_number())
        return a.get<double>() == b.get<double>();
    if (a.is_string() && b.is_string())
        return a.get<std::string>() == b.get<std::string>();
    if (a.is_boolean() && b.is_boolean())
        return a.get<bool>() == b.get<bool>();
    // Values of different kinds are never equal: the number 5 does not match the text '5'.
    return false;
}

// Works from the leaves up and gives a Json value, since a node can be a plain value or a
// condition. Columns are resolved anew each time they are reached.
Json evaluate(const Node &node, const ColumnResolver &resolve)
{
    switch (node.kind) {
    case Node::Kind::Literal: return node.value;
    case Node::Kind::Column: return resolve(node.name);
    // The right side is not evaluated when the left one settles the result, so the resolver may
    // not be asked for every column.
    case Node::Kind::And: return truthy(evaluate(*node.args[0], resolve)) && truthy(evaluate(*node.args[1], resolve));
    case Node::Kind::Or: return truthy(evaluate(*node.args[0], resolve)) || truthy(evaluate(*node.args[1], resolve));
    // An operand that is null or not boolean counts as false, so its negation is true.
    case Node::Kind::Not: return !truthy(evaluate(*node.args[0], resolve));
    case Node::Kind::Compare: {
        const Json a = evaluate(*node.args[0], resolve);
        // An "in" with an empty list has no second argument to read.
        const Json b = node.args.size() > 1 ? evaluate(*node.args[1], resolve) : Json();
        if (node.name == "in") {
            for (size_t i = 1; i < node.args.size(); ++i)
                if (equalValues(a, evaluate(*node.args[i], resolve)))
                    return true;
            return false;
        }
        if (node.name == "eq")
            return equalValues(a, b);
        // The plain opposite of eq: null ne 5 is true here, where SQL would give unknown.
        if (node.name == "ne")
            return !equalValues(a, b);
        // Orderings hold only between values of one kind; null compares false.
        const bool comparable = (a.is_number() && b.is_number()) || (a.is_string() && b.is_string());
        if (!comparable)
            return false;
        const int c = compareValues(a, b);
        if (node.name == "gt")
            return c > 0;
        if (node.name == "ge")
            return c >= 0;
        if (node.name == "lt")
            return c < 0;
        // Only "le" is left, as the parser lets no other operator through.
        return c <= 0;
    }
    case Node::Kind::Call: {
        std::vector<Json> args;
        for (const auto &arg : node.args)
            args.push_back(evaluate(*arg, resolve));
        if (node.name == "tolower" || node.name == "toupper") {
            // Null instead of false, so that a comparison around the call sees a missing value.
            if (!args[0].is_string())
                return nullptr;
            const QString s = asText(args[0]);
            return (node.name == "tolower" ? s.toLower() : s.toUpper()).toStdString();
        }
        if (!args[0].is_string() || !args[1].is_string())
            return false;
        // "%" and "_" within the searched text keep their LIKE meaning: contains(Name,'a_c') finds
        // "abc". The match minds upper and lower case unless the filter wraps its operands in
        // tolower or toupper.
        const QString hay = asText(args[0]), needle = asText(args[1]);
        if (node.name == "contains")
            return likeMatch(hay, QLatin1Char('%') + needle + QLatin1Char('%'));
        if (node.name == "startswith")
            return likeMatch(hay, needle + QLatin1Char('%'));
        return likeMatch(hay, QLatin1Char('%') + needle);
    }
    }
    return nullptr;
}

} // namespace

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(const Filter &) = default;
Filter &Filter::operator=(const Filter &) = default;

Filter Filter::parse(const QString &text)
{
    Filter f;
    // A blank filter leaves the root unset, and matches() then accepts each record.
    if (text.trimmed().isEmpty())
        return f;
    f.m_root = Parser(tokenize(text)).parseAll();
    return f;
}

bool Filter::matches(const ColumnResolver &resolve) const { return !m_root || truthy(evaluate(*m_root, resolve)); }

// Orders any two values and returns -1, 0 or 1. Different kinds go by rank: null, boolean, number,
// text, then objects and arrays. The filter's orderings call it only for two numbers or two texts.
int compareValues(const Json &a, const Json &b)
{
    auto rank = [](const Json &v) {
        if (v.is_null())
            return 0;
        if (v.is_boolean())
            return 1;
        if (v.is_number())
            return 2;
        if (v.is_string())
            return 3;
        return 4;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // False comes before true.
    if (a.is_boolean())
        return int(a.get<bool>()) - int(b.get<bool>());
    if (a.is_string()) {
        // Compares by character code without regard to language, so "B" comes before "a". The sign
        // alone is kept, as QString promises no fixed size for the result.
        const int c
            = QString::fromStdString(a.get<std::string>()).compare(QString::fromStdString(b.get<std::string>()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two nulls tie, and so do two objects or arrays, whatever they hold.
    return 0;
}

} // namespace odata
