#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class StatusPanel;

struct TaskServices {
    QMenu* productMenu = nullptr;
    QMenu* materialMenu = nullptr;
    StatusPanel* statusPanel = nullptr;
};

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
    // The text the title strip shows: the caption, followed by `detail` when it is not
    // empty (what the window shows, such as a stored quotation's number and date).
    void setCaptionDetail(const QString& detail);
    QString shownCaption() const;
    QWidget* body() const { return m_body; }
    QWidget* titleStrip() const { return m_titleStrip; }

    // The header icon: a copy of the task's navigation button picture.
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);

    // What the main window hands a task window before showing it: its hidden pop-up
    // menus ("sjkgl" 数据库管理 for the product list, "lbgl" 类别管理 for the material
    // tree) and its status panel. A task window shown on its own has none of them.
    void setServices(const TaskServices& services) { m_services = services; }
    const TaskServices& services() const { return m_services; }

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
    QWidget* m_titleStrip;
    QLabel* m_iconLabel;
    QLabel* m_captionLabel;
    QWidget* m_body;
    TaskServices m_services;
};
