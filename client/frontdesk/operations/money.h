#pragma once
// Money as the front desk computes and shows it.
//
// Amounts are plain doubles, stored unrounded. Two things are done to them:
//   - roundMoney: two decimals, ties away from zero, taken from the number's 15-significant-digit
//     decimal text, the way the program rounds by formatting with "0.00". So 0.855 gives 0.86 and
//     2.675 gives 2.68 although both lie slightly below the half in binary, and the noise of a
//     sum like 0.1 + 0.2 never decides a rounding.
//   - amountText: the general text of an amount in the checkout dialog: up to 15 significant
//     digits, no trailing zeros, "." as the decimal point (88.5, 100, 0.1 + 0.2 gives 0.3);
//     below 0.0001 or from 10^15 on, the scientific form "1E-5", "1.5E15".
// readAmount reads a typed amount back as a decimal number.
#include <QString>
#include <QStringView>
#include <optional>

namespace zq::client {

double roundMoney(double value);

QString amountText(double value);

// The amount a text holds: optional blanks around an optional sign, digits with at most one
// ".", an optional exponent. Nothing for an empty or malformed text ("1..2", "abc").
std::optional<double> readAmount(QStringView text);

}  // namespace zq::client
