#pragma once
// The value types that the store's adapters write and read.
#include "record_store/binary/custom_value.h"

#include <QDateTime>
#include <QString>

namespace record_store {

// Milliseconds read from a file as microseconds; refuses what does not fit.
qint64 microsecondsFromMilliseconds(qint64 milliseconds);

template<typename Self>
class CustomValueOf : public CustomValue
{
public:
    std::type_index type() const override { return typeid(Self); }
    bool equals(const CustomValue &other) const override
    {
        const auto *o = dynamic_cast<const Self *>(&other);
        return o && o->type() == type() && static_cast<const Self &>(*this) == *o;
    }
};

// A point in time with microsecond precision, in UTC or in local time.
class DateTimeValue : public CustomValueOf<DateTimeValue>
{
public:
    DateTimeValue(qint64 microsecondsSinceEpoch, bool isUtc)
        : m_micros(microsecondsSinceEpoch)
        , m_utc(isUtc)
    {}
    static DateTimeValue fromQDateTime(const QDateTime &dt)
    {
        return DateTimeValue(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
    }
    qint64 microsecondsSinceEpoch() const { return m_micros; }
    bool isUtc() const { return m_utc; }
    // Milliseconds rounded toward minus infinity.
    qint64 millisecondsSinceEpoch() const { return m_micros >= 0 ? m_micros / 1000 : -((-m_micros + 999) / 1000); }
    QDateTime toQDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
    }
    bool operator==(const DateTimeValue &o) const { return m_micros == o.m_micros && m_utc == o.m_utc; }
    QString typeName() const override { return "DateTime"; }
    QString toString() const override { return toQDateTime().toString(Qt::ISODateWithMs); }

private:
    qint64 m_micros;
    bool m_utc;
};

// A date-time without zone: a kind of date-time, always local.
class DateTimeWithoutTZ : public DateTimeValue
{
public:
    explicit DateTimeWithoutTZ(qint64 microsecondsSinceEpoch)
        : DateTimeValue(microsecondsSinceEpoch, false)
    {}
    std::type_index type() const override { return typeid(DateTimeWithoutTZ); }
    bool isA(std::type_index t) const override { return t == typeid(DateTimeWithoutTZ) || DateTimeValue::isA(t); }
    bool equals(const CustomValue &other) const override
    {
        const auto *o = dynamic_cast<const DateTimeWithoutTZ *>(&other);
        return o && *this == *o;
    }
    QString typeName() const override { return "DateTimeWithoutTZ"; }
};

// An integer of any size, held as its normalised decimal text.
class BigIntValue : public CustomValueOf<BigIntValue>
{
public:
    // Throws FormatError when the text is not a decimal integer.
    explicit BigIntValue(const QString &decimal);
    const QString &decimalText() const { return m_text; }
    bool operator==(const BigIntValue &o) const { return m_text == o.m_text; }
    QString typeName() const override { return "BigInt"; }
    QString toString() const override { return m_text; }

private:
    QString m_text;
};

class DurationValue : public CustomValueOf<DurationValue>
{
public:
    explicit DurationValue(qint64 microseconds)
        : m_micros(microseconds)
    {}
    qint64 microseconds() const { return m_micros; }
    qint64 milliseconds() const { return m_micros / 1000; } // toward zero
    bool operator==(const DurationValue &o) const { return m_micros == o.m_micros; }
    QString typeName() const override { return "Duration"; }
    QString toString() const override { return QString::number(m_micros) + "us"; }

private:
    qint64 m_micros;
};

// A colour: channels from 0 to 1 and the name of its colour space
// ("sRGB", "extendedSRGB" or "displayP3").
class DorvekColor : public CustomValueOf<DorvekColor>
{
public:
    DorvekColor(double alpha, double red, double green, double blue, QString colorSpace = "sRGB")
        : alpha(alpha)
        , red(red)
        , green(green)
        , blue(blue)
        , colorSpace(std::move(colorSpace))
    {}
    double alpha, red, green, blue;
    QString colorSpace;
    bool operator==(const DorvekColor &o) const
    {
        return alpha == o.alpha && red == o.red && green == o.green && blue == o.blue && colorSpace == o.colorSpace;
    }
    QString typeName() const override { return "Color"; }
    QString toString() const override
    {
        return QString("Color(alpha: %1, red: %2, green: %3, blue: %4, colorSpace: %5)")
            .arg(alpha)
            .arg(red)
            .arg(green)
            .arg(blue)
            .arg(colorSpace);
    }
};

class TimeOfDay : public CustomValueOf<TimeOfDay>
{
public:
    TimeOfDay(int hour, int minute)
        : hour(hour)
        , minute(minute)
    {}
    int hour, minute;
    bool operator==(const TimeOfDay &o) const { return hour == o.hour && minute == o.minute; }
    QString typeName() const override { return "TimeOfDay"; }
    QString toString() const override
    {
        return QString("TimeOfDay(%1:%2)").arg(hour, 2, 10, QChar('0')).arg(minute, 2, 10, QChar('0'));
    }
};

} // namespace record_store
