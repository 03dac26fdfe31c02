#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class StatusPanel;

// TaskWindow is the common frame of the five task windows that the main window
// shows as maximised child windows: a grey title strip `PicTop` across the top
// holding the icon `imgIcon` of the task's navigation button and the task's caption
// in white bold 宋体 10.5 pt, and a thin outline in RGB(166,166,166) redrawn on every
// resize. Subclasses put their controls on body(), the area below the strip; body()
// starts at y = BodyTop of the window and spans its full width, so a control placed
// at window pixel (x, y) goes to body pixel (x, y - BodyTop).
class TaskWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int TaskNumber READ taskNumber CONSTANT)
    Q_PROPERTY(QString Caption READ caption CONSTANT)

public:
    static constexpr int BodyTop = 36;

    TaskWindow(int taskNumber, const QString& caption, const QIcon& icon,
               QWidget* parent = nullptr);

    int taskNumber() const { return m_taskNumber; }
    QString caption() const { return m_caption; }
    QWidget* body() const { return m_body; }
    QWidget* picTop() const { return m_picTop; }

    // The header icon: a copy of the task's navigation button picture.
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);

    // What the frame window lends its task windows, found through the window this
    // one is shown in (so only once it is shown there; nullptr otherwise): its hidden
    // pop-up menus by name ("sjkgl" 数据库管理, "lbgl" 类别管理) and its status panel.
    QMenu* frameMenu(const QString& name) const;
    StatusPanel* frameStatusPanel() const;

    // Where the outline and the strip lie for a window of the given size.
    static QRect outlineRect(const QSize& size);
    static QRect stripRect(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutFrame();

    int m_taskNumber;
    QString m_caption;
    QIcon m_icon;
    QWidget* m_picTop;
    QLabel* m_imgIcon;
    QLabel* m_captionLabel;
    QWidget* m_body;
};
