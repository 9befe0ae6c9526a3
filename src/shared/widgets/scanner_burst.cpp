#include "shared/widgets/scanner_burst.h"

#include <algorithm>

bool ScannerBurst::addGap(qint64 atMs)
{
    if (!m_last)
        return true;
    const qint64 gap = atMs - *m_last;
    if (gap < 0 || gap >= kPauseMs)
        return false;
    m_gaps.push_back(gap);
    return true;
}

void ScannerBurst::addCharacter(const QString &text, qint64 atMs)
{
    if (!addGap(atMs))
        reset();
    m_text += text;
    ++m_characters;
    m_last = atMs;
}

std::optional<QString> ScannerBurst::takeReturn(qint64 atMs)
{
    std::optional<QString> code;
    if (m_characters >= kMinCharacters && addGap(atMs)) {
        // The lower middle gap: with an even count, one stretched gap of the
        // two in the middle does not decide.
        std::vector<qint64> gaps = m_gaps;
        const auto middle = gaps.begin() + std::ptrdiff_t((gaps.size() - 1) / 2);
        std::nth_element(gaps.begin(), middle, gaps.end());
        if (*middle <= kScannerGapMs)
            code = m_text;
    }
    reset();
    return code;
}

void ScannerBurst::reset()
{
    m_text.clear();
    m_characters = 0;
    m_gaps.clear();
    m_last.reset();
}
