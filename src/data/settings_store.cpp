#include "data/settings_store.h"

#include <QHash>
#include <QSettings>
#include <QVariant>

namespace quilra {

namespace {

constexpr const char* adjustKey = "adjust_config";
constexpr const char* cropKey = "crop_config";
constexpr const char* overlayKey = "overlay_config";
constexpr const char* watermarkKey = "watermark_config";
constexpr const char* destinationKey = "destination_dir";
constexpr const char* lastPathKey = "library_last_path";
constexpr const char* lastAppKey = "open_with_last_app";
constexpr const char* placesKey = "library_places";

QString userStoreFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quilra"),
                     QStringLiteral("Quilra ZQ Studio"))
        .fileName();
}

QString prefixed(const QString& key)
{
    return QLatin1String(SettingsStore::keyPrefix) + QLatin1Char('/') + key;
}

// The record's compact JSON text.
template<typename Record>
QString jsonText(const Record& config)
{
    return QString::fromStdString(config.toJson().dump());
}

bool isText(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

} // namespace

// The loaded preferences: the file and the in-memory copy of its values under the prefix.
class SettingsStore::Handle {
public:
    static std::shared_ptr<Handle> read(const QString& file)
    {
        QSettings settings(file, QSettings::IniFormat);
        if (settings.status() == QSettings::AccessError)
            throw SettingsError("Could not read the settings file " + file.toStdString());
        auto handle = std::make_shared<Handle>(file);
        settings.beginGroup(QLatin1String(keyPrefix));
        for (const QString& key : settings.childKeys())
            handle->values.insert(key, settings.value(key));
        return handle;
    }

    explicit Handle(QString path) : file(std::move(path)) {}

    void write(const QString& key, const QVariant& value)
    {
        values.insert(key, value);
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(prefixed(key), value);
        finish(settings);
    }

    void remove(const QString& key)
    {
        values.remove(key);
        QSettings settings(file, QSettings::IniFormat);
        settings.remove(prefixed(key));
        finish(settings);
    }

    const QString file;
    QHash<QString, QVariant> values;

private:
    void finish(QSettings& settings) const
    {
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            throw SettingsError("Could not save the settings file " + file.toStdString());
    }
};

std::shared_ptr<SettingsStore::Handle>& SettingsStore::_loadedHandle()
{
    static std::shared_ptr<Handle> handle;
    return handle;
}

namespace {

QString& storeFileOverride()
{
    static QString path;
    return path;
}

} // namespace

SettingsStore::SettingsStore(std::shared_ptr<Handle> prefs) : _prefs(std::move(prefs)) {}

QCoro::Task<SettingsStore> SettingsStore::load()
{
    std::shared_ptr<Handle>& handle = _loadedHandle();
    if (!handle)
        handle = Handle::read(storeFile());
    co_return SettingsStore(handle);
}

void SettingsStore::setStoreFile(const QString& iniPath)
{
    storeFileOverride() = iniPath;
    resetHandle();
}

void SettingsStore::resetHandle()
{
    _loadedHandle().reset();
}

QString SettingsStore::storeFile()
{
    const QString& path = storeFileOverride();
    return path.isEmpty() ? userStoreFile() : path;
}

template<typename Record>
Record SettingsStore::_record(const char* key) const
{
    const std::optional<QString> text = _text(key);
    if (!text)
        return Record{};
    const Json json = Json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return Record{};
    try {
        return Record::fromJson(json);
    } catch (const std::exception&) {
        return Record{};
    }
}

std::optional<QString> SettingsStore::_text(const char* key) const
{
    const auto it = _prefs->values.constFind(QLatin1String(key));
    if (it == _prefs->values.cend() || !isText(*it))
        return std::nullopt;
    return it->toString();
}

void SettingsStore::_storeText(const char* key, const QString& text)
{
    if (text.isEmpty())
        _prefs->remove(QLatin1String(key));
    else
        _prefs->write(QLatin1String(key), text);
}

AdjustConfig SettingsStore::adjust() const
{
    return _record<AdjustConfig>(adjustKey);
}

CropConfig SettingsStore::crop() const
{
    return _record<CropConfig>(cropKey);
}

OverlayConfig SettingsStore::overlay() const
{
    return _record<OverlayConfig>(overlayKey);
}

WatermarkConfig SettingsStore::watermark() const
{
    return _record<WatermarkConfig>(watermarkKey);
}

QCoro::Task<> SettingsStore::saveAdjust(AdjustConfig config)
{
    _prefs->write(QLatin1String(adjustKey), jsonText(config));
    co_return;
}

QCoro::Task<> SettingsStore::saveCrop(CropConfig config)
{
    _prefs->write(QLatin1String(cropKey), jsonText(config));
    co_return;
}

QCoro::Task<> SettingsStore::saveOverlay(OverlayConfig config)
{
    _prefs->write(QLatin1String(overlayKey), jsonText(config));
    co_return;
}

QCoro::Task<> SettingsStore::saveWatermark(WatermarkConfig config)
{
    _prefs->write(QLatin1String(watermarkKey), jsonText(config));
    co_return;
}

std::optional<QString> SettingsStore::destinationDir() const
{
    return _text(destinationKey);
}

std::optional<QString> SettingsStore::libraryLastPath() const
{
    return _text(lastPathKey);
}

std::optional<QString> SettingsStore::lastOpenWithApp() const
{
    return _text(lastAppKey);
}

QCoro::Task<> SettingsStore::saveDestinationDir(QString path)
{
    _storeText(destinationKey, path);
    co_return;
}

QCoro::Task<> SettingsStore::saveLibraryLastPath(QString path)
{
    _storeText(lastPathKey, path);
    co_return;
}

QCoro::Task<> SettingsStore::saveLastOpenWithApp(QString appName)
{
    _storeText(lastAppKey, appName);
    co_return;
}

QStringList SettingsStore::libraryPlaces() const
{
    const auto it = _prefs->values.constFind(QLatin1String(placesKey));
    if (it == _prefs->values.cend())
        return {};
    // The INI form reads a one-element list back as a text.
    if (isText(*it))
        return {it->toString()};
    if (it->metaType().id() == QMetaType::QStringList)
        return it->toStringList();
    return {};
}

QCoro::Task<> SettingsStore::saveLibraryPlaces(QStringList places)
{
    _prefs->write(QLatin1String(placesKey), places);
    co_return;
}

} // namespace quilra
