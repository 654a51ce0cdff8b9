#pragma once
// A statement the client sends, with the id of its case in the statement catalogue
// (tests/statements/statements.txt), which runs it on a fixture database and checks the rows it
// gives. Every statement the client sends is such a constant, kept in the statements header of
// its feature's folder, and tests/statements checks that every constant has its case and every
// case its constant (or says why the client does not send it).
//
//   inline constexpr Statement kRooms{"board.rooms", u" select mc from CY_House order by id"};
//   fillList(rooms, kRooms.sql(), *rows);
//
// "%1", "%2", ... in a text stand for the parts the client composes (a table name, a list of
// bound keys, a filter's condition); sql(parts...) fills them in and the case shows one filling.
// Values never go into those parts: they travel as bound parameters.
#include <QString>

namespace zq::client {

struct Statement {
    const char *id;        // the catalogue case: "board.rooms" (a case "board.rooms.x" shares it)
    const char16_t *text;  // in the client's dialect

    QString sql() const { return QString::fromUtf16(text); }
    template <typename... Parts>
    QString sql(const Parts &...parts) const
    {
        return sql().arg(parts...);
    }
};

}  // namespace zq::client
