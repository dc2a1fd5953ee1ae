#include "phones/phone_secret.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace tunelot::phones {

std::string new_secret()
{
    // QRandomGenerator::system() reads the kernel's generator (getrandom, /dev/urandom, or
    // the platform's equivalent); it is safe from any thread.
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
        static_cast<qsizetype>(words.size() * sizeof(quint32)));
    return bytes.toHex().toStdString();
}

std::string secret_hash(std::string_view secret)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(secret.data(), static_cast<qsizetype>(secret.size())),
        QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

} // namespace tunelot::phones
