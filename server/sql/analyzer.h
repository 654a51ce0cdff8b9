#pragma once
// Name resolution and static types over the syntax tree; shared by every target dialect.
// Internal to the translator.
#include "server/sql/ast.h"
#include "server/sql/types.h"

namespace zq::sql::detail {

// How a printer has to treat a Jet function.
enum class FunctionKind {
    Plain,      // a runtime function under another name: jet_mid(...), abs(...)
    Aggregate,  // Count, Sum, Avg, Min, Max, First, Last
    Iif,
    Switch,
    IsNull,
    Nz,
};

enum class ResultRule { Text, Integer, Float, DateTime, Boolean, FirstArgument, Sum, Branches, NzRule };

struct FunctionSpec {
    const char *jetName;  // lower case
    const char *target;   // the target's function; null for the forms a printer writes itself
    int minArguments;
    int maxArguments;  // -1: no limit
    FunctionKind kind;
    ResultRule result;
};

// The function a Jet name stands for, or null when the dialect has none by that name.
const FunctionSpec *findFunction(const QString &name);

// Resolves names and types of the statement in place, rewrites the provider form
// "from A a, B b, a inner join b on ..." into one join, and fills the translation's
// firstTable and columns. Throws TranslateFailure.
void analyse(Statement &statement, const Catalog *catalog, Translation &translation);

bool isIntegral(FieldType type);

}  // namespace zq::sql::detail
