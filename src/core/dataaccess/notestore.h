#pragma once

#include "core/dataaccess/dbconnection.h"
#include "core/records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// NoteStore is the notepad's access to the table "记事本": the list of notes newest
// first, one note by its number, adding and deleting. Every text is passed as a bound
// value, so a subject or content is stored and found exactly as typed, apostrophes
// and all. It also holds the notepad's text rules: the input limits, the list's
// summary of a content, the date shown in the list and the date box's form of "now".
// Failures of the database come through as DbError. It holds no connection of its
// own: each call uses the shared one.
class DatabaseEngine;

class NoteStore {
public:
    explicit NoteStore(DatabaseEngine& engine) : m_engine(engine) {}

    static constexpr int SubjectMaxLength = 30;
    static constexpr int ContentMaxLength = 680;
    static constexpr int SummaryLength = 20;

    // Every note, the newest (highest number) first.
    QList<NoteRecord> listNotes();
    std::optional<NoteRecord> findNote(qint64 noteId);
    // Adds one note; the number is given by the database.
    void addNote(const QString& subject, const QString& content, const QString& dateAdded);
    // Deletes the note with that number; answers how many went (0 or 1).
    int deleteNote(qint64 noteId);

    // The list's columns: the first 20 characters of the content (line breaks shown
    // as blanks) and the date added up to its first blank.
    static QString contentSummary(const QString& content);
    static QString listedDate(const QString& dateAdded);
    // The key of a note's list item: "books" followed by its number.
    static QString itemKey(qint64 noteId);
    // A moment in the general date form of the Chinese (PRC) settings: the short date,
    // a blank and the time, such as "2024/3/5 9:07:02".
    static QString generalDate(const QDateTime& moment);

private:
    DatabaseEngine& m_engine;
};
