/*
 * Checks a typed password against AppUser's stored value and makes new Argon2id hashes through
 * libsodium. A stored value counts as a hash only when it begins with the libsodium Argon2 prefix;
 * any other value is compared as plain text.
 */
#include "server/module/passwords.h"

#include <sodium.h>

namespace zq::module::passwords {

bool isHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool matches(const QVariant &stored, const QString &typed)
{
    const QString value = stored.isValid() && !stored.isNull() ? stored.toString() : QString();
    if (!isHash(value))
        return value == typed;
    const QByteArray hashText = value.toUtf8();  // NUL-terminated by QByteArray
    const QByteArray password = typed.toUtf8();
    // Verification reads the algorithm and its limits from the stored text itself, and it answers
    // 0 on a match.
    return crypto_pwhash_str_verify(hashText.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
        == 0;
}

std::optional<QString> hash(const QString &password, unsigned long long opsLimit, size_t memLimit)
{
    char out[crypto_pwhash_STRBYTES];
    const QByteArray text = password.toUtf8();
    // Limits below libsodium's minimum are raised to that minimum rather than refused.
    if (opsLimit < crypto_pwhash_OPSLIMIT_MIN)
        opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    if (memLimit < crypto_pwhash_MEMLIMIT_MIN)
        memLimit = crypto_pwhash_MEMLIMIT_MIN;
    if (crypto_pwhash_str_alg(out, text.constData(), static_cast<unsigned long long>(text.size()), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

}  // namespace zq::module::passwords
