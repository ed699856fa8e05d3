#pragma once

#include "commands/CmdTarget.h"
#include "model/TreeSource.h"
#include "views/TreemapJob.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FolderInfo;

// The treemap pane: every file of the shown folder a cushion whose area is
// its used size, nested in its folders, coloured by its group. The picture
// is made by a CTreemapJob; until a new one is ready (after a resize, which
// waits until the size has settled for 100 ms, or new data) the previous one
// is drawn scaled. The GUI thread only starts and stops jobs and draws
// finished images.
//
// The tree is borrowed from the source: before it is replaced the job is
// stopped and the picture dropped, and a new one is started once the new
// tree is in place. The folder shown alone after a zoom is kept by its path,
// so it is found again in a rescanned tree.
//
// A click selects the folder (FolderClicked) and the file (FileClicked);
// a right click asks for the folder's menu (FolderMenuRequested);
// hovering tells what lies under the pointer (HoverChanged); the folder
// given to SetSelectedFolder is outlined. Handles Zoom In (the selected
// folder alone), Zoom Out and Zoom to Root; a double click zooms into the
// folder of the file under the pointer.
class CTreemapView : public QWidget, public CCmdTarget, private CTreeObserver {
    Q_OBJECT

public:
    static constexpr int kSettleMilliseconds = 100;

    // `source` is borrowed and must outlive the view; `input` reads its
    // trees, the model's file records unless a test gives another.
    explicit CTreemapView(CTreeSource& source, QWidget* parent = nullptr,
                          std::unique_ptr<const CTreemapInput> input = nullptr);
    ~CTreemapView() override;

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    // Outlines `folder`, a record of the current tree, or nothing for null.
    void SetSelectedFolder(const FolderInfo* folder);
    // Shows `folder` (a node of the current tree) alone; null shows the root.
    void ZoomTo(const CTreeNode* folder);
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    void ZoomIn();
    void ZoomOut();
    // The folder the map shows: the zoomed one or the tree's root; null without a tree.
    const CTreeNode* ShownFolder() const;
    // Lays out and paints again, for changed data.
    void Refresh();

    // The latest finished picture, or null; it may be of another size than
    // the pane's while a new one is made.
    const TreemapPicture* GetPicture() const { return m_pPicture.get(); }
    // The tile under a point of the pane, or null.
    const TreemapTile* TileAt(QPoint point) const;
    // "PATH  SIZE  GROUP" for a file, the folder and the remainder's size for
    // a remainder.
    QString DescribeTile(const TreemapTile& tile) const;

signals:
    void FolderClicked(const FolderInfo* folder);
    // `index` is the file's index in `folder`, kRemainderTile for the remainder.
    void FileClicked(const FolderInfo* folder, std::uint32_t index);
    // A right click on a tile of `folder` at `globalPos` asks for its menu.
    void FolderMenuRequested(const FolderInfo* folder, const QPoint& globalPos);
    // What lies under the pointer; empty when it left the map.
    void HoverChanged(const QString& text);
    // A new picture is shown.
    void PictureReady();
    // The zoom changed, so the commands' states did.
    void StateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnTreeReplacing() override;
    // Stops the picture under way and starts one of the shown folder at the
    // pane's size, if the pane is visible.
    void StartPicture();
    void OnPictureDone(std::shared_ptr<TreemapPicture> picture, std::uint64_t generation);
    // Finds the zoomed folder again by its names below the root.
    const CTreeNode* FindZoomed() const;

    CTreeSource& m_source;
    std::unique_ptr<const CTreemapInput> m_pInput;
    CTreemapJob m_job; // after the input, so it stops before the input goes
    std::shared_ptr<TreemapPicture> m_pPicture; // of the current tree, or null
    QImage m_image;                             // over m_pPicture's pixels
    QTimer m_settleTimer;
    std::vector<std::string> m_vZoomNames; // from below the root down to the zoomed folder
    const CTreeNode* m_pZoomed = nullptr;  // borrowed; null shows the root
    const FolderInfo* m_pSelected = nullptr;
    std::uint64_t m_nGeneration = 0; // of the picture asked for last
    bool m_bStale = true;            // the shown picture is not of the current state
};
