#include "base/secret_text.h"

namespace tovrin {

QString maskedCredential(const QString &credential)
{
    const qsizetype colon = credential.indexOf(u':');
    return colon < 0 ? QStringLiteral("***") : credential.left(colon) + QStringLiteral(":***");
}

QStringList maskedCredentials(const QStringList &credentials)
{
    QStringList masked;
    masked.reserve(credentials.size());
    for (const QString &credential : credentials) {
        masked.append(maskedCredential(credential));
    }
    return masked;
}

Json maskedSecrets(const Json &tree)
{
    if (tree.is_array()) {
        Json out = Json::array();
        for (const Json &item : tree) {
            out.push_back(maskedSecrets(item));
        }
        return out;
    }
    if (!tree.is_object()) {
        return tree;
    }
    Json out = Json::object();
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const std::string &key = it.key();
        const Json &value = it.value();
        if ((key == "password" || key == "secret")
            && !(value.is_string() && value.get_ref<const std::string &>().empty()) && !value.is_null()) {
            out[key] = "***";
        } else if (key == "authentication" && value.is_array()) {
            Json masked = Json::array();
            for (const Json &item : value) {
                masked.push_back(item.is_string()
                        ? Json(maskedCredential(QString::fromStdString(item.get_ref<const std::string &>())))
                        : Json("***"));
            }
            out[key] = std::move(masked);
        } else {
            out[key] = maskedSecrets(value);
        }
    }
    return out;
}

} // namespace tovrin
