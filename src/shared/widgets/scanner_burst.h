#pragma once
// The keys typed into a control since it opened, told apart at Return: a
// scanner sends a code's characters a few milliseconds apart, a person a
// tenth of a second or more. The run is judged by its middle gap, not its
// longest, so a code stays a scan when the machine is busy and one or two
// of its gaps stretch; a long pause starts a new run.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

class ScannerBurst
{
public:
    // Fewer characters are no code (and a person may type them fast).
    static constexpr int kMinCharacters = 4;
    // The middle gap of a scan is at most this.
    static constexpr qint64 kScannerGapMs = 30;
    // A gap this long ends a run: what follows is judged alone.
    static constexpr qint64 kPauseMs = 1000;

    // A typed character at `atMs`, on a clock that only moves forward (a
    // time before the last one starts a new run).
    void addCharacter(const QString &text, qint64 atMs);
    // Return at `atMs`: the run's characters when they came at a scanner's
    // speed, else nothing. The next run starts empty either way.
    std::optional<QString> takeReturn(qint64 atMs);
    // Any other key (an arrow, Backspace, a repeated key): no scan so far.
    void reset();
    const QString &text() const { return m_text; }

private:
    // The gap from the last key to `atMs`; false when it ends the run.
    bool addGap(qint64 atMs);

    QString m_text;
    int m_characters = 0;
    std::vector<qint64> m_gaps;
    std::optional<qint64> m_last;
};
