/*
 * Formats EXIF rationals as display text and converts the tag map to and from compact JSON. The
 * formatters return an empty string for a value without a text, and decode() delivers either the
 * complete map or an empty one with false.
 */
#include "app/exif/PXExifTags.h"

#include "app/exif/PXImageSignature.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QString PXExifTags::exposureTimeText(qint64 n, qint64 d)
{
    if (d == 0 || n == 0)
        return QString();
    // Below one second the reciprocal is shown, rounded to a whole number: 10/1250 gives "1/125
    // sec", and 2/3 gives "1/2 sec" because 1.5 rounds up.
    if (std::llabs(n) < std::llabs(d))
        return QStringLiteral("1/") + QString::number(std::round(double(d) / double(n)), 'g', 6)
               + QStringLiteral(" sec");
    // Longer times are rounded to whole seconds: 5/2 gives "3 sec".
    return QString::number(std::round(double(n) / double(d)), 'g', 6) + QStringLiteral(" sec");
}

QString PXExifTags::fNumberText(qint64 n, qint64 d)
{
    if (d == 0)
        return QString();
    // Three significant digits: 28/10 gives "F/2.8". A zero numerator is accepted here and gives
    // "F/0".
    return QStringLiteral("F/") + QString::number(double(n) / double(d), 'g', 3);
}

QString PXExifTags::focalLengthText(qint64 n, qint64 d)
{
    if (d == 0)
        return QString();
    // Also three significant digits: 2438/100 gives "24.4 mm".
    return QString::number(double(n) / double(d), 'g', 3) + QStringLiteral(" mm");
}

QByteArray PXExifTags::encode(const QMap<QString, QString>& tags)
{
    QJsonObject object;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool PXExifTags::decode(const QByteArray& text, QMap<QString, QString>* tags)
{
    tags->clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString()) {
            // Drops the entries already copied, so that a failure never leaves a partial map.
            tags->clear();
            return false;
        }
        tags->insert(it.key(), it.value().toString());
    }
    return true;
}
