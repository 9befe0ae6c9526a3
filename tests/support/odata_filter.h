#pragma once
// The "$filter" language of the REST models, as far as the client uses it:
// eq, ne (also neq), gt, ge, lt, le, in (...), and, or, not, parentheses,
// contains(), startswith(), endswith(), tolower(), toupper(), quoted text,
// numbers, true, false and null. Keywords are case-blind ("AND" works as "and").
// As the real server does, quoted text is bound as written (a doubled quote
// stays two quotes), an unbalanced parenthesis inside it is a server error,
// and the text searches match like SQL LIKE: "_" is any one character and
// "%" any run of characters.
#include "platform/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace odata {

class FilterError : public std::runtime_error
{
public:
    enum class Kind { Syntax, UnknownFunction, ServerError };
    FilterError(Kind kind, const std::string &message)
        : std::runtime_error(message)
        , kind(kind)
    {}
    Kind kind;
};

// Gives the value of a column for comparison (a foreign key as its id, a list
// value as its code, a missing column as null).
using ColumnResolver = std::function<Json(const QString &column)>;

class Filter
{
public:
    Filter();
    ~Filter();
    Filter(const Filter &);
    Filter &operator=(const Filter &);

    // Throws FilterError on a syntax error or an unknown function. An empty or
    // blank text gives a filter that matches everything.
    static Filter parse(const QString &text);

    bool matches(const ColumnResolver &resolve) const;
    bool isEmpty() const { return !m_root; }

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
};

// Ordering of two column values as the server sorts them: null first, numbers
// by value, text by code point, booleans false before true.
int compareValues(const Json &a, const Json &b);

} // namespace odata
