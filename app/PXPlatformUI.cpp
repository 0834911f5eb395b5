/*
 * Sends the Edit commands by method name to whichever widget has the keyboard focus, through Qt's
 * meta-object system, and builds the About box. The three commands share one helper and return
 * false when nothing was invoked.
 */
#include "app/PXPlatformUI.h"

#include "app/PXEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaMethod>
#include <QWidget>

namespace {

// Invokes a slot without arguments on the focused widget when it has one.
bool invokeOnFocusWidget(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // The lookup takes a full signature, so "copy" becomes "copy()"; an overload that needs
    // arguments does not match.
    const QByteArray signature = QByteArray(slot) + "()";
    const int index = focus->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    // The lookup finds signals too; this test keeps a signal of the same name from being emitted.
    const QMetaMethod method = focus->metaObject()->method(index);
    if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
        return false;
    return method.invoke(focus, Qt::DirectConnection);
}

} // namespace

void PXPlatformUI::SetUpWindowTitleBar(QWidget* /*window*/, bool /*dark*/)
{
}

bool PXPlatformUI::copy()
{
    return invokeOnFocusWidget("copy");
}

bool PXPlatformUI::paste()
{
    return invokeOnFocusWidget("paste");
}

bool PXPlatformUI::selectAll()
{
    return invokeOnFocusWidget("selectAll");
}

void PXPlatformUI::about(QWidget* parent)
{
    const QString name = PXEnvironment::applicationName();
    // The name is escaped because the text is HTML. The two-argument arg() fills both places in
    // one pass, so a "%2" inside the name stays as it is.
    QMessageBox::about(parent, name,
                       QStringLiteral("<h3>%1</h3><p>%2</p>")
                           .arg(name.toHtmlEscaped(),
                                QCoreApplication::translate("PXPlatformUI", "Version %1")
                                    .arg(PXEnvironment::applicationVersion())));
}
