#pragma once
// Stored passwords of AppUser.uPassword: an Argon2id hash in libsodium's text form, or a plain
// value written before hashing existed (matched exactly, letter case included, until the
// password is next set). NULL counts as the empty password.
#include <QString>
#include <QVariant>

#include <optional>

namespace zq::module::passwords {

bool isHash(const QString &stored);

// Needs sodium_init() to have run. Callers limit how many run at once (ServerState).
bool matches(const QVariant &stored, const QString &typed);

// Empty when libsodium cannot allocate the memory the limits ask for.
std::optional<QString> hash(const QString &password, unsigned long long opsLimit, size_t memLimit);

}  // namespace zq::module::passwords
