#include "client/frontdesk/operations/money.h"

#include "client/data/formats.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zq::client {
namespace {

constexpr int kSignificantDigits = 15;

// value = 0.digits × 10^pointPos, digits without trailing zeros (empty for zero).
struct DecimalDigits {
    std::string digits;
    int pointPos = 0;
};

// The first 15 significant digits of the magnitude, rounded half away from zero on its exact
// binary value, as the program's float-to-text conversion does.
DecimalDigits significantDigits(double magnitude)
{
    DecimalDigits d;
    if (magnitude == 0.0)
        return d;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.40e", magnitude);
    std::string all;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            all.push_back(*p);
    const int exponent = std::atoi(p + 1);
    std::string kept = all.substr(0, kSignificantDigits);
    int pointPos = exponent + 1;
    if (all[kSignificantDigits] >= '5') {
        int i = kSignificantDigits - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++pointPos;
        } else {
            ++kept[static_cast<size_t>(i)];
        }
    }
    while (!kept.empty() && kept.back() == '0')
        kept.pop_back();
    d.digits = kept;
    d.pointPos = pointPos;
    return d;
}

}  // namespace

double roundMoney(double value)
{
    if (!std::isfinite(value))
        return value;
    return formatFloat(value, u"0.00").toDouble();
}

QString amountText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const DecimalDigits d = significantDigits(std::fabs(value));
    if (d.digits.empty())
        return QStringLiteral("0");

    QString out;
    if (value < 0)
        out += u'-';
    const auto digit = [&](size_t i) { return QChar::fromLatin1(d.digits[i]); };
    const int count = static_cast<int>(d.digits.size());
    if (d.pointPos > kSignificantDigits || d.pointPos < -3) {
        out += digit(0);
        if (count > 1) {
            out += u'.';
            for (int i = 1; i < count; ++i)
                out += digit(static_cast<size_t>(i));
        }
        out += u'E';
        out += QString::number(d.pointPos - 1);
        return out;
    }
    if (d.pointPos <= 0) {
        out += QStringLiteral("0.");
        out += QString(-d.pointPos, u'0');
        for (int i = 0; i < count; ++i)
            out += digit(static_cast<size_t>(i));
        return out;
    }
    for (int i = 0; i < d.pointPos; ++i)
        out += i < count ? digit(static_cast<size_t>(i)) : u'0';
    if (count > d.pointPos) {
        out += u'.';
        for (int i = d.pointPos; i < count; ++i)
            out += digit(static_cast<size_t>(i));
    }
    return out;
}

std::optional<double> readAmount(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = plain.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace zq::client
