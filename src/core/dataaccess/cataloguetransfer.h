#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// How many rows of each table a catalogue holds (or a transfer copied).
struct CatalogueCounts {
    qint64 products = 0;
    qint64 materials = 0;
    qint64 notes = 0;

    qint64 total() const { return products + materials + notes; }
    friend bool operator==(const CatalogueCounts&, const CatalogueCounts&) = default;
};

// CatalogueTransfer copies one seat's catalogue, a "house.vdp" file, into the database
// server the program is working on, for an office that moves from files to a server:
// the products (产品表) with their numbers (序号) and order, the price list (类别表) in
// the file's order of adding, and the notes (记事本), in that order and numbered after
// any notes the server already has. The account (系统帐户) stays as the server has it.
//
// The file is opened read-only through a connection of its own; the server is written
// through the shared connection in one transaction, many rows per statement, every
// value bound. Afterwards the server numbers new products, materials and notes after
// the copied ones.
//
// It refuses, with a DbError whose message says why and with nothing written, when no
// server is open, when the file is not a database of this program, or when the server
// database already holds products or materials. A failure on the way (a row the server
// refuses, such as two models that differ only in letter case; the connection lost)
// rolls the whole copy back and is thrown as DbError.
class CatalogueTransfer {
public:
    // Called after each batch of rows with the rows copied so far and the rows to copy.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Rows sent in one INSERT statement.
    static constexpr int RowsPerStatement = 500;

    explicit CatalogueTransfer(QString filePath);

    const QString& filePath() const { return m_filePath; }

    // What the file holds; throws DbError when it is not a database of this program.
    CatalogueCounts fileCounts() const;

    // Copies the file's catalogue into the server and answers what was copied.
    CatalogueCounts run(const Progress& progress = {});

private:
    QString m_filePath;
};
