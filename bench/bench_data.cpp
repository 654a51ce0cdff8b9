/*
 * Builds a benchmark account-set database: it deletes any old file with its -wal and -shm
 * companions, creates the schema and template rows, then reopens the file and fills rooms, tables,
 * item types, items, members, bills with their lines, and per-month bill counters inside one
 * transaction. Inserter wraps one prepared statement that is reused for every row of a kind. exec
 * runs plain SQL and copies SQLite's message into the caller's error. Every random choice comes
 * from one mt19937 seeded from the shape, so a given shape always yields the same rows.
 */
#include "bench/bench_data.h"

#include "schema/schema.h"

#include <sqlite3.h>

#include <QDate>
#include <QFile>
#include <QStringList>
#include <random>

namespace zq::bench {
namespace {

// Owns one prepared statement. The binders chain, and run() steps once and resets. Copying is
// deleted because the destructor finalizes the statement.
class Inserter {
public:
    // If preparation fails, stmt_ stays null, so check ok() before binding.
    Inserter(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Inserter() { sqlite3_finalize(stmt_); }
    Inserter(const Inserter &) = delete;
    Inserter &operator=(const Inserter &) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Inserter &text(int i, const QString &v)
    {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is destroyed
        // when this returns.
        sqlite3_bind_text(stmt_, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Inserter &integer(int i, qint64 v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Inserter &real(int i, double v)
    {
        sqlite3_bind_double(stmt_, i, v);
        return *this;
    }
    Inserter &null(int i)
    {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    bool run()
    {
        const int rc = sqlite3_step(stmt_);
        // sqlite3_reset keeps the bindings, so a parameter that is not bound again carries over to
        // the next row.
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

bool exec(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : "unknown error");
    // sqlite3_free does nothing when message is null, as it is when SQLite gave no text.
    sqlite3_free(message);
    return false;
}

}  // namespace

bool createBenchDatabase(const QString &path, const DataShape &shape, QString *error)
{
    // A database already there (the template's account set of a test server) goes first.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    if (!zq::schema::createDatabase(path, {zq::schema::accountSql(), zq::schema::templateDataSql()}, error))
        return false;
    sqlite3 *db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so it must already exist from createDatabase
    // above.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    // Closes the connection on every return from here on. The Inserters are declared later, so
    // they are destroyed first and finalize their statements before the close.
    struct Closer {
        sqlite3 *db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    // Syncing is switched off and one transaction spans every insert, which is committed at the
    // end.
    if (!exec(db, "PRAGMA synchronous=OFF; BEGIN", error))
        return false;

    std::mt19937 random(shape.seed);
    // Returns 0..n-1; n must be positive, because n of zero divides by zero.
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };

    Inserter room(db, "INSERT INTO CY_House(ID, MC) VALUES (?1, ?2)");
    Inserter table(db,
                   "INSERT INTO CY_HouseTable(ID, HouseID, BH, Status, LowAmount, SL, DJBH, MasterBH) "
                   "VALUES (?1, ?2, ?3, ?4, 0, 8, ?5, ?6)");
    Inserter type(db, "INSERT INTO Pub_ItemType(ItemType, TypeName, ParentCode, ZT) VALUES (?1, ?2, ?3, 0)");
    Inserter item(db, "INSERT INTO HP(ID, BH, PM, DW, HPLBID, ZJM, JJJ, ZT) VALUES (?1, ?2, ?3, '份', ?4, ?5, ?6, 1)");
    Inserter member(db,
                    "INSERT INTO VIP(ID, VIPCardID, VIPName, cCardType, iDiscount, iBPile, IsClose) "
                    "VALUES (?1, ?2, ?3, '折扣卡', ?4, 0, 0)");
    Inserter header(db,
                    "INSERT INTO CY_KDZB(DJBH, RQ, CTBH, BKSL, ZK, JE, YSJE, ServerName, JSR, BZ, Status, VIPName) "
                    "VALUES (?1, ?2, ?3, 4, ?4, ?5, ?6, '小王', '系统管理员', '', ?7, ?8)");
    Inserter line(db,
                  "INSERT INTO CY_KD(DJBH, CTBH, RQ, HPID, SL, DJ, NSL, S1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '')");
    Inserter counter(db, "INSERT INTO MaxBillNo(TableName, MaxNo) VALUES (?1, ?2)");
    for (Inserter *i : {&room, &table, &type, &item, &member, &header, &line, &counter})
        if (!i->ok()) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }

    const int tableCount = shape.rooms * shape.tablesPerRoom;
    QStringList tableNumbers;
    for (int r = 1; r <= shape.rooms; ++r) {
        room.integer(1, r).text(2, QStringLiteral("%1号厅").arg(r)).run();
        for (int t = 1; t <= shape.tablesPerRoom; ++t)
            tableNumbers << QStringLiteral("%1%2").arg(QChar('A' + (r - 1) % 26)).arg(t, 2, 10, QChar('0'));
    }
    // Table t (0-based) sits in room 1 + t / tablesPerRoom. With 20 tables per room, t = 45 goes
    // to room 3.
    for (int t = 0; t < tableCount; ++t)
        table.integer(1, t + 1)
            .integer(2, 1 + t / shape.tablesPerRoom)
            .text(3, tableNumbers[t])
            .text(4, "空闲")
            .text(5, "")
            .text(6, "")
            .run();
    // Types 1..4 get parent 0; each later type gets parent 1 + t % 4, so type 7 goes under 4 and
    // type 8 under 1.
    const int topTypes = 4;
    for (int t = 1; t <= shape.itemTypes; ++t)
        type.integer(1, t)
            .text(2, QStringLiteral("类别%1").arg(t))
            .integer(3, t <= topTypes ? 0 : 1 + (t % topTypes))
            .run();
    QVector<double> prices;
    for (int i = 1; i <= shape.items; ++i) {
        // Prices run from 8 to 187.5 and always end in .0 or .5.
        const double price = 8 + pick(180) + (pick(2) ? 0.5 : 0);
        prices << price;
        item.integer(1, i)
            .text(2, QStringLiteral("%1").arg(i, 4, 10, QChar('0')))
            .text(3, QStringLiteral("菜品%1").arg(i))
            .integer(4, 1 + pick(shape.itemTypes))
            .text(5, QStringLiteral("CP%1").arg(i))
            .real(6, price)
            .run();
    }
    // Discounts run from 0.80 to 1.00 in steps of 0.05.
    for (int m = 1; m <= shape.members; ++m)
        member.integer(1, m)
            .text(2, QStringLiteral("V%1").arg(m, 6, 10, QChar('0')))
            .text(3, QStringLiteral("会员%1").arg(m))
            .real(4, 0.8 + 0.05 * pick(5))
            .run();

    // Integer division drops any leftover lines: 100000 / 5 gives 20000 bills.
    const int bills = shape.billLines / shape.linesPerBill;
    const QDate firstDay(2025, 1, 1);
    const char *outcomes[] = {"已结账单", "已结账单", "已结账单", "已结账单", "免费账单", "挂账账单"};
    int serial = 0;
    QString month;
    for (int b = 0; b < bills; ++b) {
        // Spreads the bills evenly over 365 days after firstDay; bill b lands on day b*365/bills.
        const QDate day = firstDay.addDays(qint64(b) * 365 / bills);
        const QString thisMonth = day.toString("yyyyMM");
        // When the month changes, the previous month's counter is stored with the next free
        // serial. The final month is stored after the loop.
        if (thisMonth != month) {
            if (!month.isEmpty())
                counter.text(1, "CYKD" + month).integer(2, serial + 1).run();
            month = thisMonth;
            serial = 0;
        }
        // The bill number is "CY", then yyyyMM, then a four-digit serial that restarts each month.
        const QString number = QStringLiteral("CY%1%2").arg(thisMonth).arg(++serial, 4, 10, QChar('0'));
        const QString when =
            day.toString("yyyy-MM-dd") + QStringLiteral(" %1:%2:00").arg(11 + b % 10).arg(b % 60, 2, 10, QChar('0'));
        const QString tableNo = tableNumbers[pick(tableCount)];
        // With 200 tables, the last 100 bills stay open.
        const bool open = b >= bills - tableCount / 2;  // the last bills are still at their tables
        double total = 0;
        for (int l = 0; l < shape.linesPerBill; ++l) {
            const int itemId = 1 + pick(shape.items);
            const double quantity = 1 + pick(3);
            // About one line in twenty gets ratio 0 and adds nothing to the total.
            const double ratio = pick(20) == 0 ? 0.0 : 1.0;
            total += prices[itemId - 1] * quantity * ratio;
            line.text(1, number)
                .text(2, tableNo)
                .text(3, when)
                .integer(4, itemId)
                .real(5, quantity)
                .real(6, prices[itemId - 1])
                .real(7, ratio)
                .run();
        }
        // Closed bills cycle through the outcomes by b % 6: four settled, one free, one on
        // account.
        const QString outcome = open ? QString() : QString::fromUtf8(outcomes[b % 6]);
        const bool isMember = pick(3) == 0;
        const double discount = isMember ? 0.9 : 1.0;
        header.text(1, number).text(2, when).text(3, tableNo).real(4, discount);
        // Open bills get NULL amounts; a free bill keeps its total but has 0 to collect.
        if (open)
            header.null(5).null(6);
        else
            header.real(5, total).real(6, outcome == "免费账单" ? 0 : total * discount);
        header.text(7, outcome)
            .text(8, isMember ? QStringLiteral("会员%1").arg(1 + pick(shape.members)) : QStringLiteral("普通宾客"))
            .run();
        if (open) {
            // Occupy the table with this bill (last bill wins when two land on one table).
            Inserter occupy(db, "UPDATE CY_HouseTable SET Status='占用', DJBH=?1, MasterBH=?2 WHERE BH=?2");
            occupy.text(1, number).text(2, tableNo).run();
        }
    }
    counter.text(1, "CYKD" + month).integer(2, serial + 1).run();
    // ANALYZE runs after the COMMIT in the same call; any failure is reported through error.
    return exec(db, "COMMIT; ANALYZE", error);
}

}  // namespace zq::bench
