#pragma once

#include "tovrin/views/texts/tovrin_texts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The service screens' texts for QML: the singleton TovrinTexts,
/// one property per text (`TovrinTexts.retry`). Every property notifies
/// when a language is loaded, so bound texts follow without a restart.
class TovrinTextsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinTexts)
    QML_SINGLETON
#define TOVRIN_TEXT_PAIR_PROPERTY(key, english, chinese) Q_PROPERTY(QString key READ key NOTIFY changed)
#define TOVRIN_TEXT_WORD_PROPERTY(key, text) Q_PROPERTY(QString key READ key CONSTANT)
    TOVRIN_SERVICE_TEXTS(TOVRIN_TEXT_PAIR_PROPERTY, TOVRIN_TEXT_WORD_PROPERTY)
#undef TOVRIN_TEXT_PAIR_PROPERTY
#undef TOVRIN_TEXT_WORD_PROPERTY

public:
    explicit TovrinTextsQml(QObject *parent = nullptr);

#define TOVRIN_TEXT_PAIR_READER(key, english, chinese)                                                                 \
    [[nodiscard]] QString key() const                                                                                  \
    {                                                                                                                  \
        return TovrinTexts::key();                                                                                     \
    }
#define TOVRIN_TEXT_WORD_READER(key, text) TOVRIN_TEXT_PAIR_READER(key, text, text)
    TOVRIN_SERVICE_TEXTS(TOVRIN_TEXT_PAIR_READER, TOVRIN_TEXT_WORD_READER)
#undef TOVRIN_TEXT_PAIR_READER
#undef TOVRIN_TEXT_WORD_READER

Q_SIGNALS:
    void changed();
};

} // namespace tovrin
