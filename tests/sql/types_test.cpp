// Field types from the declared column types that PRAGMA table_info reports.
#include "server/sql/types.h"

#include <gtest/gtest.h>

namespace {

using zq::sql::FieldType;

// One table row: the declared column text, the type expected back, and the size expected through
// the out-pointer. That size is the length for character types, the second number for
// DECIMAL(p,s), and 0 otherwise.
struct DeclaredCase {
    const char *declared;
    FieldType type;
    int size;
};

TEST(FieldTypes, FromDeclaredType)
{
    // Matching ignores case and blanks inside the parentheses. A bare "TEXT" is Memo while
    // "TEXT(20)" is Text with size 20, and both an empty and an unrecognised declaration give
    // Unknown with size 0.
    const DeclaredCase cases[] = {
        {"VARCHAR(50)", FieldType::Text, 50},
        {"varchar( 8 )", FieldType::Text, 8},
        {"CHAR(10)", FieldType::Text, 10},
        {"TEXT(20)", FieldType::Text, 20},
        {"NVARCHAR(30)", FieldType::Text, 30},
        {"TEXT", FieldType::Memo, 0},
        {"MEMO", FieldType::Memo, 0},
        {"LONGTEXT", FieldType::Memo, 0},
        {"INTEGER", FieldType::Integer, 0},
        {"int", FieldType::Integer, 0},
        {"LONG", FieldType::Integer, 0},
        {"SMALLINT", FieldType::SmallInt, 0},
        {"REAL", FieldType::Float, 0},
        {"FLOAT", FieldType::Float, 0},
        {"DOUBLE", FieldType::Float, 0},
        {"DOUBLE PRECISION", FieldType::Float, 0},
        {"DECIMAL(10,2)", FieldType::Decimal, 2},
        {"DECIMAL(18, 4)", FieldType::Decimal, 4},
        {"NUMERIC", FieldType::Decimal, 0},
        {"BIT", FieldType::Boolean, 0},
        {"BOOLEAN", FieldType::Boolean, 0},
        {"YESNO", FieldType::Boolean, 0},
        {"DATETIME", FieldType::DateTime, 0},
        {"DATE", FieldType::DateTime, 0},
        {"TIME", FieldType::DateTime, 0},
        {"BLOB", FieldType::Blob, 0},
        {"BINARY", FieldType::Blob, 0},
        {"IMAGE", FieldType::Blob, 0},
        {"LONGBINARY", FieldType::Blob, 0},
        {"", FieldType::Unknown, 0},
        {"GEOMETRY", FieldType::Unknown, 0},
    };
    for (const DeclaredCase &c : cases) {
        // Seeded with -1 so each case proves the function writes the size, including the zero
        // cases, rather than leaving it untouched.
        int size = -1;
        EXPECT_EQ(zq::sql::fieldTypeFromDeclared(QString::fromLatin1(c.declared), &size), c.type) << c.declared;
        EXPECT_EQ(size, c.size) << c.declared;
    }
    // The size pointer may be left out; classification still works.
    EXPECT_EQ(zq::sql::fieldTypeFromDeclared(QStringLiteral("VARCHAR(5)")), FieldType::Text);
}

TEST(FieldTypes, NamesAndClasses)
{
    EXPECT_EQ(zq::sql::fieldTypeName(FieldType::DateTime), QStringLiteral("DateTime"));
    EXPECT_EQ(zq::sql::fieldTypeName(FieldType::AutoInc), QStringLiteral("AutoInc"));
    EXPECT_EQ(zq::sql::fieldTypeName(FieldType::Text), QStringLiteral("Text"));
    // AutoInc counts as numeric alongside the plain number types. Unknown, DateTime and Blob do
    // not.
    for (const FieldType t :
         {FieldType::Integer, FieldType::SmallInt, FieldType::AutoInc, FieldType::Float, FieldType::Decimal})
        EXPECT_TRUE(zq::sql::isNumeric(t)) << qPrintable(zq::sql::fieldTypeName(t));
    for (const FieldType t :
         {FieldType::Text, FieldType::Memo, FieldType::DateTime, FieldType::Blob, FieldType::Unknown})
        EXPECT_FALSE(zq::sql::isNumeric(t)) << qPrintable(zq::sql::fieldTypeName(t));
    // Both character kinds, Text and Memo, are textual, while DateTime is not.
    EXPECT_TRUE(zq::sql::isTextual(FieldType::Text));
    EXPECT_TRUE(zq::sql::isTextual(FieldType::Memo));
    EXPECT_FALSE(zq::sql::isTextual(FieldType::DateTime));
}

}  // namespace
