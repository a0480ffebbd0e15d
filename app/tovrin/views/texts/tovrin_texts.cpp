/*
 * Gives every getter of the text table its body. The shared row list is expanded once more here
 * with two body macros, so a row added to the list gets its declaration and its definition
 * together.
 */
#include "tovrin/views/texts/tovrin_texts.h"

#include "tovrin/tovrin_tr.h"

namespace tovrin {

// The table lists English before Chinese, while `tr` takes Chinese first, so the two swap places
// here. Mixing them up would still compile and show the wrong language.
#define TOVRIN_TEXT_PAIR_BODY(key, english, chinese)                                                                   \
    QString TovrinTexts::key()                                                                                         \
    {                                                                                                                  \
        return tr(QStringLiteral(chinese), QStringLiteral(english));                                                   \
    }
// A word skips `tr`, so its text never depends on the chosen language.
#define TOVRIN_TEXT_WORD_BODY(key, text)                                                                               \
    QString TovrinTexts::key()                                                                                         \
    {                                                                                                                  \
        return QStringLiteral(text);                                                                                   \
    }
// These are ordinary, non-inline definitions, so the list may be expanded with the body macros in
// one source file only; a second expansion would define each getter twice at link time.
TOVRIN_SERVICE_TEXTS(TOVRIN_TEXT_PAIR_BODY, TOVRIN_TEXT_WORD_BODY)
#undef TOVRIN_TEXT_PAIR_BODY
#undef TOVRIN_TEXT_WORD_BODY

} // namespace tovrin
