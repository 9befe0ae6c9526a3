#include "shared/widgets/scanner_burst.h"

#include <algorithm>

namespace {

// Three keys within a scanner's gap of one another are no hand's; one key,
// or two rolled over, may be.
constexpr std::size_t kFewestMachineKeys = 3;

// The gap in the middle of `gaps` (not empty); of the two in the middle of an
// even count, the lower or the upper one.
qint64 middleGap(std::vector<qint64> gaps, bool upper)
{
    const std::size_t at = upper ? gaps.size() / 2 : (gaps.size() - 1) / 2;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(at), gaps.end());
    return gaps[at];
}

} // namespace

void ScannerBurst::addCharacter(const QString &text, qint64 atMs)
{
    if (!m_keys.empty()) {
        const qint64 gap = atMs - m_keys.back().atMs;
        if (gap < 0 || gap >= kPauseMs)
            reset();
    }
    m_keys.push_back({text, atMs});
}

std::vector<qint64> ScannerBurst::gapsToReturn(std::size_t from, qint64 returnMs) const
{
    std::vector<qint64> gaps;
    for (std::size_t i = from + 1; i < m_keys.size(); ++i)
        gaps.push_back(m_keys[i].atMs - m_keys[i - 1].atMs);
    gaps.push_back(returnMs - m_keys.back().atMs);
    return gaps;
}

std::size_t ScannerBurst::codeStart() const
{
    std::size_t stretchStart = 0;
    for (std::size_t i = 1; i <= m_keys.size(); ++i) {
        if (i < m_keys.size() && m_keys[i].atMs - m_keys[i - 1].atMs < kAsideMs)
            continue;
        // Keys [stretchStart, i) came without a pause. The upper middle gap:
        // a person's quick pair inside a slower three does not decide.
        if (i - stretchStart >= kFewestMachineKeys && !isHeldKey(stretchStart, i)) {
            std::vector<qint64> gaps;
            for (std::size_t k = stretchStart + 1; k < i; ++k)
                gaps.push_back(m_keys[k].atMs - m_keys[k - 1].atMs);
            if (middleGap(std::move(gaps), true) <= kScannerGapMs)
                return stretchStart;
        }
        stretchStart = i;
    }
    return m_keys.size();
}

bool ScannerBurst::isHeldKey(std::size_t from, std::size_t to) const
{
    // The press stands before the stretch, a repeat delay earlier.
    if (from == 0 || to < from + 2)
        return false;
    const QString &pressed = m_keys[from - 1].text;
    std::vector<qint64> gaps;
    for (std::size_t i = from; i < to; ++i) {
        if (m_keys[i].text != pressed)
            return false;
        if (i > from)
            gaps.push_back(m_keys[i].atMs - m_keys[i - 1].atMs);
    }
    return middleGap(std::move(gaps), false) >= kHeldRepeatMinMs;
}

std::optional<QString> ScannerBurst::takeReturn(qint64 atMs)
{
    std::optional<QString> code;
    const std::size_t start = codeStart();
    const bool returnInRun
        = !m_keys.empty() && atMs >= m_keys.back().atMs && atMs - m_keys.back().atMs < kPauseMs;
    // The lower middle gap: with an even count, one stretched gap of the two
    // in the middle does not decide.
    if (returnInRun && m_keys.size() - start >= std::size_t(kMinCharacters)
        && middleGap(gapsToReturn(start, atMs), false) <= kScannerGapMs) {
        QString text;
        for (std::size_t i = start; i < m_keys.size(); ++i)
            text += m_keys[i].text;
        code = text;
    }
    reset();
    return code;
}

void ScannerBurst::reset() { m_keys.clear(); }
