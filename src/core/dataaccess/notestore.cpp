#include "core/dataaccess/notestore.h"

#include <QLocale>

namespace {
NoteRecord noteFrom(const RecordSet& rs) {
    NoteRecord note;
    note.noteId = rs.field(QStringLiteral("编号")).toLongLong();
    note.subject = rs.field(QStringLiteral("主题"));
    note.content = rs.field(QStringLiteral("内容"));
    note.dateAdded = rs.field(QStringLiteral("添加日期"));
    return note;
}
} // namespace

QList<NoteRecord> NoteStore::listNotes() {
    DbConnection db(m_engine);
    RecordSet rs = db.Execute(QStringLiteral("select * from 记事本 order by 编号 desc"));
    QList<NoteRecord> notes;
    for (; !rs.eof(); rs.moveNext())
        notes.append(noteFrom(rs));
    rs.Close();
    return notes;
}

std::optional<NoteRecord> NoteStore::findNote(qint64 noteId) {
    DbConnection db(m_engine);
    RecordSet rs = db.Execute(QStringLiteral("select * from 记事本 where 编号 = ?"), {noteId});
    std::optional<NoteRecord> note;
    if (!rs.eof())
        note = noteFrom(rs);
    rs.Close();
    return note;
}

void NoteStore::addNote(const QString& subject, const QString& content, const QString& dateAdded) {
    DbConnection db(m_engine);
    db.Execute(QStringLiteral("insert into 记事本 (主题, 内容, 添加日期) values (?, ?, ?)"),
               {subject, content, dateAdded});
}

int NoteStore::deleteNote(qint64 noteId) {
    DbConnection db(m_engine);
    RecordSet rs = db.Execute(QStringLiteral("delete from 记事本 where 编号 = ?"), {noteId});
    return rs.rowsAffected();
}

QString NoteStore::contentSummary(const QString& content) {
    QString summary = content.left(SummaryLength);
    summary.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
    summary.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return summary;
}

QString NoteStore::listedDate(const QString& dateAdded) {
    return dateAdded.section(QLatin1Char(' '), 0, 0);
}

QString NoteStore::itemKey(qint64 noteId) {
    return QStringLiteral("books") + QString::number(noteId);
}

QString NoteStore::generalDate(const QDateTime& moment) {
    const QLocale china(QLocale::Chinese, QLocale::China);
    return china.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           moment.time().toString(QStringLiteral("H:mm:ss"));
}
