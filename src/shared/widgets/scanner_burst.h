#pragma once
// The keys typed into a control since it opened, told apart at Return: a
// scanner sends a code's characters a few milliseconds apart, a person a
// tenth of a second or more. Only the run's fast tail is the code: keys a
// person typed before it, set apart by a pause, stay the person's. The code
// is judged by its middle gap, not its longest, so it stays a scan when the
// machine is busy and one or two of its gaps stretch. One key held down
// repeats fast too, but only after a long first delay and only itself: that
// is a person's.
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
    // A gap this long sets apart the keys before it: they belong to the code
    // only when they came at a scanner's speed themselves (a person's key, or
    // two rolled over, before a scan do not). Shorter than a desktop's
    // repeat delay, and longer than a hand takes from the keys to a scanner.
    static constexpr qint64 kAsideMs = 150;
    // A gap this long ends a run: what follows is judged alone.
    static constexpr qint64 kPauseMs = 1000;
    // A held key's repeats come at least this far apart; a scanner's
    // repeated character ("00") comes within a millisecond or two.
    static constexpr qint64 kHeldRepeatMinMs = 10;

    // A typed character at `atMs`, on a clock that only moves forward (a
    // time before the last one starts a new run).
    void addCharacter(const QString &text, qint64 atMs);
    // Return at `atMs`: the run's fast tail when it came at a scanner's
    // speed, else nothing. The next run starts empty either way.
    std::optional<QString> takeReturn(qint64 atMs);
    // Any other key (an arrow, Backspace): no scan so far.
    void reset();
    // The characters of the run so far (a pause may have started a new one).
    std::size_t size() const { return m_keys.size(); }

private:
    struct Key
    {
        QString text;
        qint64 atMs = 0;
    };
    // Where the code starts: the first stretch (between pauses of `kAsideMs`)
    // that came at a scanner's speed and is not one held key's repeats; the
    // run's size when none did.
    std::size_t codeStart() const;
    // The gaps from key `from` (a key of the run) on, Return's at `returnMs` last.
    std::vector<qint64> gapsToReturn(std::size_t from, qint64 returnMs) const;
    // Keys [from, to) are the repeats of the key pressed just before them.
    bool isHeldKey(std::size_t from, std::size_t to) const;

    std::vector<Key> m_keys;
};
