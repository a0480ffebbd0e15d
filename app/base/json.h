#pragma once

// The one JSON and configuration-tree type, with its adapters for Qt text,
// bytes and the time type. Key order is kept, keys are found by hash in wide
// objects, and integers stay 64-bit.

#include "base/date_time.h"
#include "base/json_object.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tovrin {

using Json = nlohmann::basic_json<JsonObjectMap>;

/// Parses JSON text; throws Json::parse_error with the position on bad input,
/// a number too large for a double ("1e999") included. A key given twice
/// keeps its first place and takes the last value.
[[nodiscard]] inline Json parseJson(const QByteArray &text)
{
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::out_of_range &error) {
        // The parser reports such a number as out of range, which callers
        // that expect bad text to be a parse error would let escape.
        throw Json::parse_error::create(101, 0, std::string("number out of range: ") + error.what(), nullptr);
    }
}
[[nodiscard]] inline Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

/// Compact JSON text. Invalid UTF-8 inside strings is replaced by U+FFFD.
[[nodiscard]] inline QString toJsonText(const Json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace tovrin

namespace nlohmann {

template <> struct adl_serializer<QString> {
    static void to_json(tovrin::Json &j, const QString &value) { j = value.toStdString(); }
    static void to_json(json &j, const QString &value) { j = value.toStdString(); }
    template <typename BasicJson> static void from_json(const BasicJson &j, QString &value)
    {
        value = QString::fromStdString(j.template get_ref<const typename BasicJson::string_t &>());
    }
};

/// Bytes travel as text (UTF-8), as the rest of the system stores them.
template <> struct adl_serializer<QByteArray> {
    template <typename BasicJson> static void to_json(BasicJson &j, const QByteArray &value)
    {
        j = std::string(value.constData(), static_cast<size_t>(value.size()));
    }
    template <typename BasicJson> static void from_json(const BasicJson &j, QByteArray &value)
    {
        const auto &text = j.template get_ref<const typename BasicJson::string_t &>();
        value = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
};

template <> struct adl_serializer<tovrin::DateTime> {
    template <typename BasicJson> static void to_json(BasicJson &j, const tovrin::DateTime &value)
    {
        j = value.toIso8601().toStdString();
    }
    template <typename BasicJson> static void from_json(const BasicJson &j, tovrin::DateTime &value)
    {
        value = tovrin::DateTime::parse(
            QString::fromStdString(j.template get_ref<const typename BasicJson::string_t &>()));
    }
};

template <typename T> struct adl_serializer<QList<T>> {
    template <typename BasicJson> static void to_json(BasicJson &j, const QList<T> &list)
    {
        j = BasicJson::array();
        for (const T &item : list) {
            j.push_back(item);
        }
    }
    template <typename BasicJson> static void from_json(const BasicJson &j, QList<T> &list)
    {
        if (!j.is_array()) {
            throw typename BasicJson::type_error(
                BasicJson::type_error::create(302, "type must be array, but is " + std::string(j.type_name()), &j));
        }
        list.clear();
        list.reserve(static_cast<qsizetype>(j.size()));
        for (const auto &item : j) {
            list.push_back(item.template get<T>());
        }
    }
};

template <typename T> struct adl_serializer<std::optional<T>> {
    template <typename BasicJson> static void to_json(BasicJson &j, const std::optional<T> &value)
    {
        if (value) {
            j = *value;
        } else {
            j = nullptr;
        }
    }
    template <typename BasicJson> static void from_json(const BasicJson &j, std::optional<T> &value)
    {
        if (j.is_null()) {
            value.reset();
        } else {
            value = j.template get<T>();
        }
    }
};

} // namespace nlohmann
