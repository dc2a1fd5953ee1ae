/*
 * Loads the page files from the Qt resources; one that cannot be opened becomes an empty string,
 * which HttpSession::handle answers with not found.
 */
#include "phones/phone_page.h"

#include <QFile>

namespace tunelot::phones {

namespace {

std::string resource(const char* name)
{
    QFile file(QStringLiteral(":/phones/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace

PhonePage phone_page()
{
    return { resource("index.html"), resource("phone.js"), resource("phone.css"),
        resource("tv.html"), resource("tv.js"), resource("tv.css") };
}

} // namespace tunelot::phones
