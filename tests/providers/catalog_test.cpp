// The providers both modules publish: lookup, order, and the definitions the front desk
// relies on.
#include "server/providers/catalog.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace zq::providers;

// Returns the first field of the provider whose name matches the given one ignoring case, or
// nullptr when none does. The definition test uses it to prove that each named locate or read-only
// field really exists.
const FieldDef *field(const ProviderDef &provider, const QString &name)
{
    for (const FieldDef &f : provider.fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Collects one module's provider names in the order allProviders returns them, so the order checks
// can compare positions with indexOf.
QStringList names(Module module)
{
    QStringList list;
    for (const ProviderDef &p : allProviders(module))
        list.append(p.name);
    return list;
}

// Every spelling must resolve to the same definition, which keeps its own casing "pCY_KD". The
// report module matches without regard to case too, so "PKHXSHZ" finds its "pKhXsHz".
TEST(ProviderCatalog, NamesAreMatchedWithoutRegardToCase)
{
    for (const QString &spelling : {QStringLiteral("pCY_KD"), QStringLiteral("PCY_KD"), QStringLiteral("pcy_kd")}) {
        const ProviderDef *provider = findProvider(Module::Datas, spelling);
        ASSERT_NE(provider, nullptr) << spelling.toStdString();
        EXPECT_EQ(provider->name, QStringLiteral("pCY_KD"));
    }
    EXPECT_NE(findProvider(Module::DatasBb, QStringLiteral("PKHXSHZ")), nullptr);
}

TEST(ProviderCatalog, UnknownNamesAndOtherModulesProvidersAreNotFound)
{
    // Lookup compares whole names only. An empty name, a dataset name without its prefix, or a
    // provider of the other module all find nothing. "pRS_ZJ" belongs to neither module.
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("pNoSuchProvider")), nullptr);
    EXPECT_EQ(findProvider(Module::Datas, QString()), nullptr);
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("CY_KD")), nullptr);  // the dataset, not the provider
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("pKhXsHz")), nullptr);
    EXPECT_EQ(findProvider(Module::DatasBb, QStringLiteral("pCY_KD")), nullptr);
    EXPECT_EQ(findProvider(Module::DatasBb, QStringLiteral("pRS_ZJ")), nullptr);
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("pRS_ZJ")), nullptr);
}

TEST(ProviderCatalog, MainModulePublishesItsProvidersInOrder)
{
    const QStringList list = names(Module::Datas);
    // The main module has 158 providers. The QSet built from them keeps the same size only if no
    // name repeats.
    EXPECT_EQ(list.size(), 158);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size());
    // Anchors along the published order.
    const QStringList anchors = {"pAppUserGroup",
                                 "pAppUser",
                                 "pAppGroupDesktopClass",
                                 "pTmp",
                                 "pTmpf",
                                 "pTmpl",
                                 "pAppLog",
                                 "pDq",
                                 "dspAccounts",
                                 "pQryPub",
                                 "pPub",
                                 "pItemType",
                                 "pCompanyInfo",
                                 "pPub_Project",
                                 "pVIP",
                                 "pVipD",
                                 "pTableColumns",
                                 "pCY_House",
                                 "pCY_HouseTable",
                                 "pCY_KDZB",
                                 "pCY_KD",
                                 "pCY_YD",
                                 "pVipSet",
                                 "pVersionInfor",
                                 "pAccountTemp",
                                 "pHPHSFS",
                                 "pHp_Pict",
                                 "pPub_PrintModal",
                                 "pCrm_SaleChance"};
    // previous starts at -1 so the first anchor may sit at index 0. Each later anchor must sit
    // strictly after the one before it, which checks relative order without pinning every
    // position.
    int previous = -1;
    for (const QString &anchor : anchors) {
        // indexOf gives -1 for a missing name. ASSERT_GE then stops the test there, before the
        // order comparison would report a misleading failure.
        const int at = int(list.indexOf(anchor));
        ASSERT_GE(at, 0) << anchor.toStdString();
        EXPECT_GT(at, previous) << anchor.toStdString();
        previous = at;
    }
    EXPECT_EQ(list.first(), QStringLiteral("pAppUserGroup"));
    EXPECT_EQ(list.last(), QStringLiteral("pCrm_SaleChance"));
    // These two must be adjacent, not merely in order: pCY_KDZB sits at exactly one past
    // pCY_HouseTable.
    EXPECT_EQ(list.indexOf(QStringLiteral("pCY_HouseTable")) + 1, list.indexOf(QStringLiteral("pCY_KDZB")));
}

TEST(ProviderCatalog, ReportModuleHasFiftyFourProvidersThatNeedAClientStatement)
{
    // The report module's 54 providers span indices 0 to 53, with pCkkcMx at 27. Each holds only
    // the bare "select * from " prefix, so each must report freeCommand and run against the
    // account database.
    const auto &providers = allProviders(Module::DatasBb);
    ASSERT_EQ(providers.size(), 54);
    EXPECT_EQ(providers.first().name, QStringLiteral("pKhXsHz"));
    EXPECT_EQ(providers.at(27).name, QStringLiteral("pCkkcMx"));
    EXPECT_EQ(providers.last().name, QStringLiteral("pBbPub"));
    for (const ProviderDef &p : providers) {
        EXPECT_EQ(p.statement, QStringLiteral("select * from ")) << p.name.toStdString();
        EXPECT_TRUE(p.freeCommand()) << p.name.toStdString();
        EXPECT_EQ(p.database, DatabaseKind::Account);
    }
}

// The cases show one leading "p" being dropped: "pCY_KD" gives "CY_KD" and "pVIP" gives "VIP".
// "dspAccounts" keeps its whole name.
TEST(ProviderCatalog, DatasetNamesDropThePrefix)
{
    struct Case {
        const char *provider;
        const char *dataset;
    };
    const Case cases[] = {
        {"pCY_KD", "CY_KD"}, {"pTmp", "Tmp"}, {"pAccountTemp", "AccountTemp"}, {"dspAccounts", "dspAccounts"},
        {"pVIP", "VIP"},     {"pHp", "Hp"}};
    for (const Case &c : cases) {
        const ProviderDef *p = findProvider(Module::Datas, QString::fromLatin1(c.provider));
        ASSERT_NE(p, nullptr) << c.provider;
        EXPECT_EQ(p->datasetName(), QString::fromLatin1(c.dataset));
    }
    // SetFilter finds a dataset by name in either module: no name may belong to both.
    QSet<QString> main;
    // Names are lowered before they are compared, so two datasets that differ only in case still
    // count as a clash between the modules.
    for (const ProviderDef &p : allProviders(Module::Datas))
        main.insert(p.datasetName().toLower());
    for (const ProviderDef &p : allProviders(Module::DatasBb))
        EXPECT_FALSE(main.contains(p.datasetName().toLower())) << p.name.toStdString();
}

// Free-command providers of the main module. Each case gives the database it uses and whether it
// carries a statement of its own. Only dspAccounts does; the others have an empty statement.
TEST(ProviderCatalog, FreeCommandProvidersAndTheirDatabases)
{
    struct Case {
        const char *name;
        DatabaseKind database;
        bool ownStatement;
    };
    const Case cases[] = {
        {"pTmp", DatabaseKind::Account, false},        {"pTmpf", DatabaseKind::Account, false},
        {"pTmpl", DatabaseKind::Account, false},       {"pPub", DatabaseKind::Account, false},
        {"pQryPub", DatabaseKind::Account, false},     {"pAccountTemp", DatabaseKind::Registry, false},
        {"dspAccounts", DatabaseKind::Registry, true},
    };
    for (const Case &c : cases) {
        const ProviderDef *p = findProvider(Module::Datas, QString::fromLatin1(c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_TRUE(p->freeCommand()) << c.name;
        EXPECT_EQ(p->database, c.database) << c.name;
        EXPECT_EQ(!p->statement.isEmpty(), c.ownStatement) << c.name;
    }
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("dspAccounts"))->statement,
              QStringLiteral("select * from Act_ZQSys"));
    // Only the registry's three providers leave the account set.
    int registry = 0;
    // Counts every main-module provider on the registry database. pAccountTemp and dspAccounts
    // come from the cases above, and pVersionInfor makes the third.
    for (const ProviderDef &p : allProviders(Module::Datas))
        registry += p.database == DatabaseKind::Registry ? 1 : 0;
    EXPECT_EQ(registry, 3);
    // pVersionInfor is the third registry provider. It has a fixed statement, not a free command,
    // so it is checked here rather than among the cases.
    EXPECT_EQ(findProvider(Module::Datas, QStringLiteral("pVersionInfor"))->database, DatabaseKind::Registry);
}

TEST(ProviderCatalog, DefinitionsOfTheCateringProviders)
{
    // provider, statement, locate/key fields, read-only fields, fields never written for another
    // reason (autonumbers), update mode
    struct Case {
        const char *name;
        const char *statement;
        QStringList locate;
        QStringList readOnly;
        QStringList autonumber;
        UpdateMode mode;
    };
    // A null statement skips the statement comparison for that provider. pCY_KD's join is checked
    // in part by the next test.
    const Case cases[] = {
        {"pAppUser", "select * from appuser", {"ID"}, {}, {}, UpdateMode::Changed},
        {"pAppUserGroup",
         "select a.*,b.mc from AppUserGroup a,bm b where a.bmid=b.id",
         {"ID"},
         {"mc"},
         {},
         UpdateMode::All},
        {"pCY_HouseTable",
         "select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id",
         {"ID"},
         {"housemc"},
         {},
         UpdateMode::All},
        {"pCY_KDZB", "select  *  from CY_KDZB ", {"DJBH"}, {}, {}, UpdateMode::All},
        {"pCY_KD", nullptr, {"ID"}, {"aBH", "aPM", "aDW", "aGG", "JJJ"}, {"ID"}, UpdateMode::All},
        {"pTableColumns", "select * from TableColumns", {"ID"}, {}, {"ID"}, UpdateMode::All},
        {"pVersionInfor", "select * from VersionInfor", {"sName"}, {}, {}, UpdateMode::All},
        {"pCompanyInfo", "select * from CompanyInfo", {"fAccountID"}, {}, {}, UpdateMode::All},
        {"pItemType", nullptr, {"ItemType"}, {"ParentName"}, {}, UpdateMode::All},
        {"pPub_Project", nullptr, {"ItemType"}, {"ParentName"}, {}, UpdateMode::All},
        {"pHp", nullptr, {"ID"}, {"aHPLBMC"}, {}, UpdateMode::All},
        {"pCk",
         "select b.mc as bmmc,c.* from CK  C  left join BM B on c.bmid=b.id",
         {"ID"},
         {"bmmc"},
         {},
         UpdateMode::All},
        {"pBm", nullptr, {"ID"}, {"ParentName"}, {}, UpdateMode::All},
        {"pAppLog", "select * from AppLog", {}, {}, {}, UpdateMode::Key},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderDef *p = findProvider(Module::Datas, QString::fromLatin1(c.name));
        ASSERT_NE(p, nullptr);
        // Every provider in this table has a fixed statement, the opposite of the free-command
        // ones above. A free-command provider here stops the case at once.
        ASSERT_FALSE(p->freeCommand());
        if (c.statement) {
            EXPECT_EQ(p->statement, QString::fromLatin1(c.statement));
        }
        EXPECT_EQ(p->mode, c.mode);
        // Each field is checked against the three lists. A field is locate exactly when it is key,
        // and it is written unless it is read-only or an autonumber. In pCY_KD, for example, "ID"
        // is locate, key and autonumber, so it is not written. "aPM" is read-only, so it is not
        // written either. Any other field is written and is neither locate nor key.
        for (const FieldDef &f : p->fields) {
            SCOPED_TRACE(f.name.toStdString());
            // pAppLog passes empty lists, so none of its fields may be locate or key, even though
            // its update mode is Key.
            const bool locate = c.locate.contains(f.name, Qt::CaseInsensitive);
            const bool readOnly = c.readOnly.contains(f.name, Qt::CaseInsensitive);
            const bool autonumber = c.autonumber.contains(f.name, Qt::CaseInsensitive);
            EXPECT_EQ(f.locate, locate);
            EXPECT_EQ(f.key, locate);
            EXPECT_EQ(f.written, !readOnly && !autonumber);
        }
        // The loop above only judges fields that exist. This one checks that each named locate and
        // read-only field is present at all; autonumber names are not checked this way.
        for (const QStringList *list : {&c.locate, &c.readOnly}) {
            for (const QString &n : *list)
                EXPECT_NE(field(*p, n), nullptr) << n.toStdString();
        }
    }
}

TEST(ProviderCatalog, FieldListsFollowTheStatementsColumnOrder)
{
    const ProviderDef *itemType = findProvider(Module::Datas, QStringLiteral("pItemType"));
    ASSERT_NE(itemType, nullptr);
    // Field lists follow the statement's column order, so in pItemType "ParentName" comes before
    // "ItemType".
    EXPECT_EQ(itemType->fields.first().name, QStringLiteral("ParentName"));
    EXPECT_EQ(itemType->fields.at(1).name, QStringLiteral("ItemType"));

    const ProviderDef *lines = findProvider(Module::Datas, QStringLiteral("pCY_KD"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->fields.first().name, QStringLiteral("ID"));
    EXPECT_EQ(lines->fields.last().name, QStringLiteral("JJJ"));
    // The definition table passes no statement for pCY_KD, so its join is checked here by
    // substring only. The first field "ID" and the last "JJJ" bound its field list.
    EXPECT_TRUE(lines->statement.contains(QStringLiteral("from CY_KD M, HP H, M inner join H on M.HPID=H.ID")));
}

}  // namespace
