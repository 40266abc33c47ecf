/*
 * Launches files and URIs through GIO and lists the applications installed for a file. fileFor
 * turns a path into an absolute GFile; an application comes from the content type's default
 * handler, a desktop id or an entry's name, and launch hands both to g_app_info_launch. GObjects
 * are held in GPtr, so each reference taken here is dropped on every return path. GError text is
 * copied out and the error freed by takeMessage, and results come back as LaunchResult or a plain
 * list.
 */
#include "platform/desktop/gio_launcher.h"

#include <QFile>
#include <QFileInfo>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace quilra::gio {

namespace {

// Deleter for GPtr; the null check lets it take an empty pointer without calling g_object_unref.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// Takes ownership of `error`: copies its message, then frees it through the local copy. A null
// error gives an empty string.
QString takeMessage(GError* error)
{
    QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

GPtr<GFile> fileFor(const QString& path)
{
    // Absolute, so that the application's command line never starts with the user's "-".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return GPtr<GFile>(g_file_new_for_path(QFile::encodeName(absolute).constData()));
}

LaunchResult launch(GAppInfo* app, GFile* file)
{
    // A one-element list built on the stack: no next or prev links, so GIO sees exactly one file,
    // and nothing is allocated that would need freeing.
    GList files{};
    files.data = file;
    GError* error = nullptr;
    // The file travels as one element of the launch list: GIO builds the command line from
    // the desktop entry's Exec field, so no shell ever reads the path.
    if (g_app_info_launch(app, &files, nullptr, &error))
        return {true, {}};
    return {false, takeMessage(error)};
}

// g_desktop_app_info_new gives null when no entry has that id, so the GPtr is then empty.
GPtr<GAppInfo> desktopEntry(const QString& desktopId)
{
    return GPtr<GAppInfo>(G_APP_INFO(g_desktop_app_info_new(desktopId.toUtf8().constData())));
}

GPtr<GAppInfo> findApplication(const QString& name)
{
    if (name.isEmpty())
        return {};
    // "viewer" becomes "viewer.desktop"; "viewer.desktop" stays as it is. The suffix check is
    // case-sensitive.
    const QString withSuffix = name.endsWith(QLatin1String(".desktop")) ? name : name + QLatin1String(".desktop");
    if (auto app = desktopEntry(withSuffix))
        return app;

    // Fallback: the first installed entry whose name matches, ignoring case. The match gets its
    // own reference because g_list_free_full drops every reference the list holds.
    GList* all = g_app_info_get_all();
    GPtr<GAppInfo> found;
    for (GList* l = all; l && !found; l = l->next) {
        auto* app = static_cast<GAppInfo*>(l->data);
        const char* appName = g_app_info_get_name(app);
        if (appName && QString::fromUtf8(appName).compare(name, Qt::CaseInsensitive) == 0)
            found.reset(G_APP_INFO(g_object_ref(app)));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

} // namespace

LaunchResult openInDefaultApplication(const QString& path)
{
    auto file = fileFor(path);
    GError* error = nullptr;
    // A null handler comes with `error` set, and its message becomes the failure text.
    GPtr<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, &error));
    if (!app)
        return {false, takeMessage(error)};
    return launch(app.get(), file.get());
}

LaunchResult openInNamedApplication(const QString& name, const QString& path)
{
    auto app = findApplication(name);
    if (!app)
        return {false, QStringLiteral("Unable to find application named '%1'").arg(name)};
    auto file = fileFor(path);
    return launch(app.get(), file.get());
}

QList<InstalledApplication> applicationsForFile(const QString& path)
{
    auto file = fileFor(path);
    // Errors from the query are discarded; missing info or an unknown content type gives an empty
    // list.
    GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                           G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* contentType = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!contentType)
        return {};
    // The content type is mapped to a MIME type, which is freed with g_free when this function
    // returns.
    std::unique_ptr<char, GFree> mimeType(g_content_type_get_mime_type(contentType));
    if (!mimeType)
        return {};

    QList<InstalledApplication> apps;
    GList* all = g_app_info_get_all_for_type(mimeType.get());
    for (GList* l = all; l; l = l->next) {
        auto* app = static_cast<GAppInfo*>(l->data);
        const char* id = g_app_info_get_id(app);
        // Entries without an id or not meant to be shown are skipped.
        if (!id || !g_app_info_should_show(app))
            continue;
        InstalledApplication entry{QString::fromUtf8(g_app_info_get_display_name(app)), QString::fromUtf8(id)};
        // Entries equal in both name and id are kept once, in the order GIO lists them.
        if (!apps.contains(entry))
            apps.append(entry);
    }
    g_list_free_full(all, g_object_unref);
    return apps;
}

bool canOpenUri(const QString& uri)
{
    // g_uri_parse_scheme gives null for text without a valid scheme, such as a bare path, so such
    // input reports false.
    std::unique_ptr<char, GFree> scheme(g_uri_parse_scheme(uri.toUtf8().constData()));
    if (!scheme)
        return false;
    GPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
    return app != nullptr;
}

LaunchResult openUri(const QString& uri)
{
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.toUtf8().constData(), nullptr, &error))
        return {true, {}};
    return {false, takeMessage(error)};
}

} // namespace quilra::gio
