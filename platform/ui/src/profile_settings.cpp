#include "platform/ui/profile_settings.h"

#include <QSettings>
#include <QStringList>
#include <QString>

namespace platform::ui {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Section/Entry" as QSettings addresses a value in an INI group.  A '/' or
// '\' inside a name would address another group, so it is kept literally by
// percent-style escaping of those two characters.
QString Key(std::string_view section, std::string_view entry) {
    auto escape = [](std::string_view text) {
        QString result;
        for (QChar c : ToQString(text)) {
            if (c == u'/') result += QStringLiteral("%2F");
            else if (c == u'\\') result += QStringLiteral("%5C");
            else result += c;
        }
        return result;
    };
    return escape(section) + u'/' + escape(entry);
}

}  // namespace

struct ProfileSettings::Impl {
    QSettings settings{QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(SETTINGS_ORGANIZATION),
                       QString::fromLatin1(SETTINGS_APPLICATION)};

    bool Commit() {
        settings.sync();
        return settings.status() == QSettings::NoError;
    }
};

ProfileSettings::ProfileSettings() : impl_(new Impl) {}

ProfileSettings::~ProfileSettings() { delete impl_; }

int ProfileSettings::GetProfileInt(std::string_view section, std::string_view entry, int default_value) const {
    const QVariant value = impl_->settings.value(Key(section, entry));
    if (!value.isValid()) return default_value;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : default_value;
}

std::string ProfileSettings::GetProfileString(std::string_view section, std::string_view entry,
                                              std::string_view default_value) const {
    const QVariant value = impl_->settings.value(Key(section, entry));
    if (!value.isValid()) return std::string(default_value);
    // An unquoted value with commas, as a user may type it into the file,
    // comes back from the INI reader as a list of its parts.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

QByteArray ProfileSettings::GetProfileBinary(std::string_view section, std::string_view entry) const {
    return impl_->settings.value(Key(section, entry)).toByteArray();
}

bool ProfileSettings::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    impl_->settings.setValue(Key(section, entry), value);
    return impl_->Commit();
}

bool ProfileSettings::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    impl_->settings.setValue(Key(section, entry), ToQString(value));
    return impl_->Commit();
}

bool ProfileSettings::WriteProfileBinary(std::string_view section, std::string_view entry, const QByteArray& value) {
    impl_->settings.setValue(Key(section, entry), value);
    return impl_->Commit();
}

bool ProfileSettings::HasEntry(std::string_view section, std::string_view entry) const {
    return impl_->settings.contains(Key(section, entry));
}

bool ProfileSettings::RemoveEntry(std::string_view section, std::string_view entry) {
    impl_->settings.remove(Key(section, entry));
    return impl_->Commit();
}

bool ProfileSettings::RemoveSection(std::string_view section) {
    impl_->settings.remove(Key(section, {}).chopped(1));
    return impl_->Commit();
}

std::string ProfileSettings::FileName() const { return impl_->settings.fileName().toStdString(); }

}  // namespace platform::ui
