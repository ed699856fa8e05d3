#pragma once

#include "model/SortByName.h"

#include <QCollator>

// Names in the order of the user's locale, with runs of digits compared as
// numbers ("file2" before "file10"), as a reader of the lists expects.
class CCollatedNames : public CNameCollation {
public:
    CCollatedNames();
    std::vector<std::size_t> Order(const std::vector<std::string>& texts) const override;

private:
    QCollator m_collator;
};
