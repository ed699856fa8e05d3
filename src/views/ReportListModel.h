#pragma once

#include "model/FolderInfo.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <map>
#include <utility>
#include <vector>

// What the two list controls share: the columns (title, alignment and header
// glyph) and the small icons of the rows. Derived models supply the rows.
class CReportListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A row's share in the share column, in tenths of a percent (int).
    static constexpr int ROLE_SHARE = Qt::UserRole + 32;

    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void InsertColumn(int column, const QString& title, Qt::Alignment alignment);
    Qt::Alignment GetColumnAlignment(int column) const;

    // The glyphs a header item may carry; shared with the other control.
    void SetHeaderImages(std::vector<QIcon> images);
    // -1 shows no glyph.
    void SetHeaderImage(int column, int image);
    int GetHeaderImage(int column) const;

    // The rows' icons, indexed by a record's icon index; shared, never owned.
    void SetSmallIcons(std::vector<QIcon> icons);
    QIcon GetSmallIcon(int index) const;
    // A folder's row icon: its small icon, with the badge of why it was not
    // walked when it was not (made once per icon and reason).
    QIcon GetFolderIcon(int index, UnwalkedReason reason) const;
    // The tool tip of a folder cell: `shown` (the name or path), and on a
    // second line why the folder was not walked.
    static QString FolderToolTip(const QString& shown, const FolderInfo* folder);

protected:
    QVariant AlignmentData(int column) const;

private:
    struct Column {
        QString m_strTitle;
        Qt::Alignment m_nAlignment;
        int m_nImage = -1;
    };

    std::vector<Column> m_vColumns;
    std::vector<QIcon> m_vHeaderImages;
    std::vector<QIcon> m_vSmallIcons;
    mutable std::map<std::pair<int, int>, QIcon> m_mapMarkedIcons; // (index, reason)
};
