/*
 * Opens a well's file on the desktop: nothing for FileOpener::nothing; the "talvex2-view" program
 * beside this one for realtime files whose type the desktop does not know; otherwise the desktop's
 * default program for the file.
 */
#include "app/desktop_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

void open_with_desktop(const std::string& path, FileOpener opener) {
    const QString file = QString::fromStdString(path);
    if (opener == FileOpener::nothing)
        return;
    if (opener == FileOpener::realtime_viewer) {
        // MatchExtension decides the type from the file name only, without reading the file.
        const bool type_known = QMimeDatabase()
                                    .mimeTypeForFile(file, QMimeDatabase::MatchExtension)
                                    .name()
                                    .startsWith("application/x-talvex-realtime");
        const QString viewer = QCoreApplication::applicationDirPath() + "/talvex2-view";
        if (!type_known && QFileInfo(viewer).isExecutable()) {
            // The viewer starts detached, in the file's own folder.
            QProcess::startDetached(viewer, {file}, QFileInfo(file).absolutePath());
            return;
        }
    }
    // The desktop picks the program by the file's type; for text its text editor.
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
