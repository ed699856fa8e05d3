#include "views/CollatedNames.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

namespace {

QLocale CollationLocale() {
    // The C locale's collator compares code points and leaves numbers to
    // their digits; a system without a language set still wants "file2"
    // before "file10".
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

} // namespace

CCollatedNames::CCollatedNames() : m_collator(CollationLocale()) {
    m_collator.setNumericMode(true);
}

std::vector<std::size_t> CCollatedNames::Order(const std::vector<std::string>& texts) const {
    // One key per text: comparing keys is much cheaper than collating the
    // two texts again in every comparison of a large list.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const std::string& text : texts)
        keys.push_back(m_collator.sortKey(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int compared = keys[a].compare(keys[b]);
        if (compared != 0)
            return compared < 0;
        // Equal to the collator (or not UTF-8 alike): byte order decides.
        return texts[a] < texts[b];
    });
    return order;
}
