#pragma once

#include <QLocale>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class KVURL;

// The web paths of one product.
struct KVAPP
{
    KVAPP() = default;
    KVAPP(const QString& name, const QString& guide, const QString& faq, const QString& support);
    KVAPP& operator=(const KVAPP& other);
    KVAPP(const KVAPP& other) = default;

    QString name;
    QString guidePath;
    QString faqPath;
    QString supportPath;
};

// The environment of the running product: its number, name, web site and the
// map from interface language to the site's language code.
class KVEnv : public QObject
{
    Q_OBJECT
public:
    enum envAppID {
        AppPictavo = 7,
    };

    KVEnv(envAppID appId, const QString& appName, int site,
          const QMap<QLocale::Language, QString>& languages, QObject* parent = nullptr);
    ~KVEnv() override;

    static QMap<QLocale::Language, QString> languageMap();

    envAppID appId() const { return m_appId; }
    const QString& appName() const { return m_appName; }
    int site() const { return m_site; }
    KVURL* url() const { return m_url.get(); }

private:
    envAppID m_appId;
    QString m_appName;
    int m_site;
    QMap<QLocale::Language, QString> m_languages;
    std::unique_ptr<KVURL> m_url;
};

// Builds the addresses of the Help menu's web pages.
class KVURL
{
public:
    KVURL(KVEnv* env, const QMap<QLocale::Language, QString>& languages);
    ~KVURL();
    KVURL(const KVURL&) = delete;
    KVURL& operator=(const KVURL&) = delete;

    QString baseUrl() const;
    QString helpURL() const;
    QString faqURL() const;
    QString cssURL() const;

    // The same addresses for a given interface language (the ones above use
    // the language of a default-constructed QLocale).
    QString helpURL(QLocale::Language language) const;
    QString faqURL(QLocale::Language language) const;
    QString cssURL(QLocale::Language language) const;

private:
    QString compose(const QString& path, QLocale::Language language) const;
    const KVAPP* app() const;

    KVEnv* m_env;
    QMap<QLocale::Language, QString> m_languages;
    QMap<KVEnv::envAppID, KVAPP*> m_apps;
};
