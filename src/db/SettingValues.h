#pragma once
// What the values of the "sybase" section may hold: one rule for the settings window and
// `config set`, applied before anything is written. A value that breaks it is refused with a
// message that names the field, and the file is left as it was.

#include <QString>

enum class SettingField { DataSource, Database, UserId, Password };

// The field as the user knows it: "数据源", "数据库", "用户名", "密码".
QString SettingFieldName(SettingField field);

// The value as it is saved: a data source, database or login name without the blanks around
// it (the reader drops them too, so what is saved is what is read); a password whole, blanks
// included (it is stored enciphered).
QString SavedSettingValue(SettingField field, const QString& typed);

// Why the value, as SavedSettingValue gives it, cannot be saved ("" when it can):
//  - any field: a line break (CR, LF) or NUL, which no value of config.ini can hold;
//  - the data source: one no query could use: "sqlite:" without a path, or a server address
//    with an empty host, a host name with characters no host has, or a port that is not
//    1-65535. An empty data source (not set) may be saved;
//  - the login name and the password: what the driver cannot pass or the server could not
//    recognise (UnsavableLoginName, UnsavablePassword).
// A character that the file's own encoding cannot hold is refused when it is written
// (IniFile::writeString).
QString UnsavableSetting(SettingField field, const QString& value);
