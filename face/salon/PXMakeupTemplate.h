#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The makeup templates the application knows, one class per makeup kind.
// A template is a value: its name and the resource paths of its files (the
// template file ".tmt", a preview ".jpg" and, for the kinds with colours,
// one "_<n>.png" colour variant per colour), all built from the name under
// the kind's resource folder by findRelatedRes(). Copies share their
// strings and lists.
//
// Every kind but lipstick has a process-wide default list, built once on
// the first call of its accessor (racing first callers wait for it) and
// read-only afterwards; the by-value accessors hand out shared copies. The
// first entry of each list is the default template of its kind.
class QTemplate
{
public:
    explicit QTemplate(const QString& name);
    virtual ~QTemplate();
    QTemplate(const QTemplate&) = default;
    QTemplate& operator=(const QTemplate&) = default;

    // Fills the paths from the name. Does nothing here: a template without a
    // resource folder has no files.
    virtual void findRelatedRes();

    QString name;
    QString templatePath;
    QString previewPath;

protected:
    // Sets the template and preview paths under `folder` (":/kind/") and
    // returns the stem they share.
    QString fillPaths(const QString& folder);
};

// A blush: one colour-variant image per colour, in colour order.
class QBlush : public QTemplate
{
public:
    QBlush(const QString& name, const QList<QColor>& colors);
    ~QBlush() override;
    QBlush(const QBlush&) = default;
    QBlush& operator=(const QBlush&) = default;

    void findRelatedRes() override;

    static const QList<QBlush>& defaultBlushs();

    QList<QString> colorPaths;
    QList<QColor> colors;
};

class QColoredContact : public QTemplate
{
public:
    explicit QColoredContact(const QString& name);
    void findRelatedRes() override;
    static QList<QColoredContact> defaultContacts();
};

class QEyeColor : public QTemplate
{
public:
    explicit QEyeColor(const QString& name);
    void findRelatedRes() override;
    static QList<QEyeColor> defaultEyeColors();
};

class QEyelashLower : public QTemplate
{
public:
    explicit QEyelashLower(const QString& name);
    void findRelatedRes() override;
    static QList<QEyelashLower> defaultEyelashLower();
};

class QEyelashUpper : public QTemplate
{
public:
    explicit QEyelashUpper(const QString& name);
    void findRelatedRes() override;
    static QList<QEyelashUpper> defaultEyelashUpper();
};

class QEyelineLower : public QTemplate
{
public:
    explicit QEyelineLower(const QString& name);
    void findRelatedRes() override;
    static QList<QEyelineLower> defaultEyelineLower();
};

class QEyelineUpper : public QTemplate
{
public:
    explicit QEyelineUpper(const QString& name);
    void findRelatedRes() override;
    static QList<QEyelineUpper> defaultEyelineUpper();
};

// An eye shadow: one colour-variant image per colour, in colour order.
class QEyeShadow : public QTemplate
{
public:
    QEyeShadow(const QString& name, const QList<QColor>& colors);
    ~QEyeShadow() override;
    QEyeShadow(const QEyeShadow&) = default;
    QEyeShadow& operator=(const QEyeShadow&) = default;

    void findRelatedRes() override;

    static const QList<QEyeShadow>& defaultEyeShadows();

    QList<QString> colorPaths;
    QList<QColor> colors;
};

// A lipstick template has no resource folder and so never gets paths.
class QLipstick : public QTemplate
{
public:
    explicit QLipstick(const QString& name);
};
