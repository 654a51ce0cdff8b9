/*
 * Builds, once per module, the server's list of published providers. Each provider has a name, the
 * select it runs, the database it reads, an update mode and, for tables the schema carries, a
 * field list that says which fields are written, located and used as keys. Entries in
 * kMainProviders name their fields with an "@Table" shorthand that tableColumns expands from
 * kTables, and build() turns each entry into a ProviderDef. moduleCatalog keeps the built lists in
 * function-local statics, so they are made on first use and shared afterwards. findProvider looks
 * names up without regard to case through the byName index, and allProviders returns them in
 * published order.
 */
#include "server/providers/catalog.h"

#include <QHash>
#include <QStringList>

namespace zq::providers {

namespace {

// The columns of the tables whose providers carry a field list, in the order the tables
// declare them (schema/account.sql, schema/registry.sql). A trailing "*" marks an
// autonumber: the database assigns it, so it is never written. The provider tests fetch
// every provider with its own statement and compare, so a column added to the schema
// without being added here shows up there.
struct TableColumns {
    const char *table;
    // Comma-separated; splitNames trims each name, so spaces after commas would do no harm.
    const char *columns;
};

// Searched without regard to case by tableColumns. A table named in an "@" field but missing here
// stops the process when the catalogue is first built.
constexpr TableColumns kTables[] = {
    {"AppUser", "ID,uCode,uName,uPassword,gID,gName"},
    {"AppUserGroup", "ID,gName,gMemo,bmid,F1,F2,F3,S1,S2,S3"},
    {"AppGroupDesktopClass", "gName,cName"},
    {"AppLog", "uName,cName,CZ,RQ,SJ"},
    {"AppMenu", "mName,mCaption,mLevel,mIndex,mIsParent"},
    {"AppSelect", "DATASET,FIELDNAME,AUTOUPDATE,DATASELECT,DefaultRow"},
    {"CompanyInfo",
     "fAccountID,fBeginDate,fCurrentDate,fEndDate,fNatureMoney,fDefaultPrice,fIsAutoAlarm,fIsAudit,"
     "fIsMultiMoney,fversion,fWhich,fCompanyName,fEnglishName,fCompanyType,fAddress,fTel,fPostCode,"
     "fLawMan,fTaxAccout,fBank,fBankAccount,fHomePage,fTaxAddRate,fTaxRate,fStatus,fAuditNum,"
     "fExportModalFile,fExportModalRow,fIsOrderKC,fExcelPageSetup,fZK,fIsFSCK,fBoolean1,fBoolean2,"
     "fBoolean3,fBoolean4,fBoolean5,fBoolean6,fBoolean7,fBoolean8,fBoolean9,fBoolean10,fS1,fS2,fS3,"
     "fS4,fS5,fFloat1,fFloat2,fFloat3,fFloat4,fFloat5,HP_SX1,HP_SX2,HP_SX3,HP_SX4,HP_SX5"},
    {"TableColumns", "ID*,XH,TableName,FieldName,FieldCaption,IsShow,PrintIsShow,Width,S1,S2,Zt1,Zt2,F1,F2"},
    {"pub_PrintModal",
     "ID,SystemName,ObjectName,FileName,FileStream,MasterBegin,DetailRowBegin,DetailColBegin,"
     "RooterRowBegin,S1,S2,S3,F1,F2,F3"},
    {"CY_House", "ID,MC,ParentCode,S1,S2,F1,F2"},
    {"CY_HouseTable", "ID,HouseID,BH,Status,LowAmount,SL,DJBH,MasterBH,S1,S2,F1,F2"},
    {"CY_KDZB", "DJBH,RQ,CTBH,BKSL,ZK,JE,YSJE,ServerName,JSR,BZ,Status,VIPName,S1,S2,F1,F2"},
    {"CY_KD", "ID*,DJBH,CTBH,HH,RQ,HPID,SL,DJ,NSL,CBDJ,refSL,SRCNO,SRCSEQ,S1,S2,F1,F2"},
    {"CY_YD",
     "ID,F_Name,F_Phone,F_HouseName,F_HouseTableName,F_YDDate,F_YDTime,F_DDDate,F_DDTime,F_Status,"
     "F_JE,F_BZ,S1,S2,F1,F2"},
    {"VIP",
     "ID,VIPCardID,VIPName,S1,VIPTelphone,VIPAdress,nickname,dBirthDay,dBeginDate,cCardType,"
     "iCardMoney,iDiscount,iBPile,IsClose,VIPID,VIPPile,iPileMoney,iOverPlusMoney,CustomerID,Pile,"
     "StoreId,AllPile,VIPIdCard,Py,GroupType,Mobile,QQ,Email,Sex,MemoText,S2,S3,F1,F2,F3"},
    {"VipSet", "ID,VipJF,S1,S2,S3,F1,F2,F3"},
    {"VipD", "ID,VipCardId,CreateDate,Num,cMemo"},
    {"CYJSDW", "MC"},
    {"HP",
     "ID,BH,BARCODE,PM,GG,DW,HPLBID,ZJM,JJ,JJJ,JQJ,SX,XX,ZT,IsMaterial,IsProduct,HPHSFFID,HPSXID,"
     "HPHSFSID,BZ,SX1,SX2,SX3,SX4,SX5,InSL,CKID,XZBZ,QCJQJ,QCJE,ITMP,YS1,YS2,YS3,S1,S2,S3,F1,F2,F3"},
    {"Pub_ItemType", "ItemType,TypeName,ParentCode,TypeCode,ZT,S1,S2,F1,F2"},
    {"hp_pict", "ID,YGID,Ext,pict,V1,V2,V3,V4"},
    {"HPHSFF", "ID,MC,LB"},
    {"HPHSFS", "ID,MC,S1,S2,F1,F2"},
    {"Pub_Project", "ItemType,TypeName,ParentCode,ZT,S1,S2,F1,F2"},
    {"BM", "ID,ParentCode,MC,ZT,S1,S2"},
    {"CK", "ID,XH,MC,WZ,BMID,BZ,S1,S2,F1,F2"},
    {"DQ", "ID,ParentCode,MC,ZT,S1,S2,F1,F2"},
    {"KH", "ID,BH,MC,DQID,QMJE,YXJE,ZT,S1,S2,F1,F2"},
    {"GYS", "ID,BH,MC,DQID,QMJE,YXJE,ZT,S1,S2,F1,F2"},
    {"YG", "ID,BH,XM,bmid,S1,S2,F1,F2"},
    {"QTKCBDLX", "ID,MC,S1,S2"},
    {"CGSHZB", "ID,DJBH,RQ,gysid,ckid,JSR,BZ"},
    {"CGSH", "ID,ZBID,HH,hpid,SL,DJ,JE"},
    {"CGTHZB", "ID,DJBH,RQ,gysid,ckid,JSR,BZ"},
    {"XSKDZB", "ID,DJBH,RQ,khid,ckid,JSR,BZ"},
    {"XSKD", "ID,ZBID,HH,hpid,SL,DJ,JE"},
    {"XSTHZB", "ID,DJBH,RQ,khid,ckid,JSR,BZ"},
    {"LLZB", "ID,DJBH,RQ,ckid,bmid,JSR,BZ"},
    {"KCPDZB", "ID,DJBH,RQ,ckid,JSR,BZ"},
    {"KCPD", "ID,ZBID,HH,hpid,SL,DJ,JE"},
    {"CKDBZB", "ID,DJBH,RQ,DCCID,DRCID,JSR,BZ"},
    {"QTKCBDZB", "ID,DJBH,RQ,QTKCBDLXID,ckid,JSR,BZ"},
    {"VersionInfor", "sName,sFileName,sVersion,pict,S1,S2,F1,F2"},
};

// One provider as published. `fields` lists the field list in the statement's column order:
// "@Table" stands for that table's columns, other names are the statement's own columns.
// Null `fields`: no field list. `locate` names the locate fields, which are also the key;
// `readOnly` the join and expression columns.
struct Entry {
    const char *name;
    // Null gives the provider an empty statement, as pTmp and pAccountTemp have.
    const char *statement = nullptr;
    const char *fields = nullptr;
    const char *locate = nullptr;
    const char *readOnly = nullptr;
    // mode and database come last in the initializer, so an entry that names the database must
    // also spell out every field before it, as dspAccounts does.
    UpdateMode mode = UpdateMode::All;
    DatabaseKind database = DatabaseKind::Account;
};

// A short alias, so the registry entries stay on one line.
constexpr auto Registry = DatabaseKind::Registry;

// Header and line tables of the back-office documents, for those tables the schema carries:
// headers show their partner, warehouse and department names, lines their item.
#define ZQ_LINE_STATEMENT(table)                                                                                       \
    "select M.*, H.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG from " table " M left join HP H "                  \
    "on M.hpid=H.ID"
// A line table's own columns followed by the four HP columns that ZQ_LINE_STATEMENT selects.
#define ZQ_LINE_FIELDS(table) "@" table ",aBH,aPM,aDW,aGG"
// The same four joined columns, listed as read-only so that build() never marks them written.
#define ZQ_LINE_READONLY "aBH,aPM,aDW,aGG"

// The main module, in its published order. Providers whose tables the schema does not carry
// (back-office, production, assets, property, personnel, wages, office, customer relations)
// keep their select without a field list: a request on them fails with the engine's
// "no such table" until those tables exist, and a client statement works as on any provider.
const Entry kMainProviders[] = {
    {"pAppUserGroup", "select a.*,b.mc from AppUserGroup a,bm b where a.bmid=b.id", "@AppUserGroup,mc", "ID", "mc"},
    {"pAppUser", "select * from appuser", "@AppUser", "ID", nullptr, UpdateMode::Changed},
    {"pAppGroupDesktopClass", "select * from AppGroupDesktopClass", "@AppGroupDesktopClass", "gName,cName"},
    {"pTmp"},
    {"pTmpf"},
    {"pTmpl"},
    // Rows of the log are never located: update mode key with no key field.
    {"pAppLog", "select * from AppLog", "@AppLog", "", nullptr, UpdateMode::Key},
    {"pDq", "SELECT A.MC  AS ParentName, B.*\r\nFROM  DQ AS B LEFT JOIN  DQ AS A ON B.ParentCode=A.ID",
     "ParentName,@DQ", "ID", "ParentName"},
    {"pAppMenu", "select * from AppMenu", "@AppMenu", "mName"},
    {"pKh", "select * from KH", "@KH", "ID"},
    {"pGys", "select * from GYS", "@GYS", "ID"},
    {"pZh", "select * from ZH"},
    {"pSfkfs", "select * from SFKFS"},
    {"pSrzclb", "select * from SRZCLB"},
    {"pCk", "select b.mc as bmmc,c.* from CK  C  left join BM B on c.bmid=b.id", "bmmc,@CK", "ID", "bmmc"},
    {"pHplb", "select * from HPLB"},
    {"pCyjsdw", "select * from CYJSDW", "@CYJSDW", "MC"},
    {"pHphsff", "select * from HPHSFF", "@HPHSFF", "ID"},
    {"pBm", "SELECT A.MC  AS ParentName, B.*\r\nFROM  BM AS B LEFT JOIN  BM AS A ON B.ParentCode=A.ID",
     "ParentName,@BM", "ID", "ParentName"},
    {"pYglb", "select * from YGLB"},
    {"pYg", "select * from YG", "@YG", "ID"},
    {"pHp",
     "select H.*, \r\nL.TypeName as aHPLBMC\r\n from HP H Left outer join Pub_ItemType L on "
     "H.HPLBID=L.ItemType   \r\norder by H.BH",
     "@HP,aHPLBMC", "ID", "aHPLBMC"},
    {"pQtkcbdlx", "select * from QTKCBDLX", "@QTKCBDLX", "ID"},
    {"pHpCkXx", "select * from HPCKXX"},
    {"pHpSjXx", "select * from HPSJXX"},
    {"pHpkc", "select * from HPKC"},
    {"pHpsj", "select * from HPSJ"},
    {"pCgddzb", "select * from CGDDZB"},
    {"pCgdd", "select * from CGDD"},
    {"pAppSelect", "select * from AppSelect", "@AppSelect", "DATASET,FIELDNAME"},
    {"pCgshzb",
     "select a.*, b.MC as aGysMC, c.MC as aCkMC from (CGSHZB a left join GYS b on a.gysid=b.ID) left join CK c "
     "on a.ckid=c.ID",
     "@CGSHZB,aGysMC,aCkMC", "ID", "aGysMC,aCkMC"},
    {"pCgsh", ZQ_LINE_STATEMENT("CGSH"), ZQ_LINE_FIELDS("CGSH"), "ZBID,HH", ZQ_LINE_READONLY},
    {"pCgddHelp", "select * from CGDDZB"},
    {"pCgfkzb", "select * from CGFKZB"},
    {"pCgfk", "select * from CGFK"},
    {"pCgthzb",
     "select a.*, b.MC as aGysMC, c.MC as aCkMC from (CGTHZB a left join GYS b on a.gysid=b.ID) left join CK c "
     "on a.ckid=c.ID",
     "@CGTHZB,aGysMC,aCkMC", "ID", "aGysMC,aCkMC"},
    {"pCgth", "select * from CGTH"},
    {"pXsddzb", "select * from XSDDZB"},
    {"pXsdd", "select * from XSDD"},
    {"pXskdzb",
     "select a.*, b.MC as aKhMC, c.MC as aCkMC from (XSKDZB a left join KH b on a.khid=b.ID) left join CK c "
     "on a.ckid=c.ID",
     "@XSKDZB,aKhMC,aCkMC", "ID", "aKhMC,aCkMC"},
    {"pXskd", ZQ_LINE_STATEMENT("XSKD"), ZQ_LINE_FIELDS("XSKD"), "ZBID,HH", ZQ_LINE_READONLY},
    {"pXsddHelp", "select * from XSDDZB"},
    {"pXsskzb", "select * from XSSKZB"},
    {"pXssk", "select * from XSSK"},
    {"pXsthzb",
     "select a.*, b.MC as aKhMC, c.MC as aCkMC from (XSTHZB a left join KH b on a.khid=b.ID) left join CK c "
     "on a.ckid=c.ID",
     "@XSTHZB,aKhMC,aCkMC", "ID", "aKhMC,aCkMC"},
    {"pXsth", "select * from XSTH"},
    {"pLl", "select * from LL"},
    {"pLlzb",
     "select a.*, c.MC as aCkMC, d.MC as aBmMC from (LLZB a left join CK c on a.ckid=c.ID) left join BM d "
     "on a.bmid=d.ID",
     "@LLZB,aCkMC,aBmMC", "ID", "aCkMC,aBmMC"},
    {"pTl", "select * from TL"},
    {"pTlzb", "select * from TLZB"},
    {"pCpjc", "select * from CPJC"},
    {"pCpjczb", "select * from CPJCZB"},
    {"pKcpd", ZQ_LINE_STATEMENT("KCPD"), ZQ_LINE_FIELDS("KCPD"), "ZBID,HH", ZQ_LINE_READONLY},
    {"pKcpdzb", "select a.*, c.MC as aCkMC from KCPDZB a left join CK c on a.ckid=c.ID", "@KCPDZB,aCkMC", "ID",
     "aCkMC"},
    {"pChtj", "select * from CHTJ"},
    {"pChtjzb", "select * from CHTJZB"},
    {"pCkdb", "select * from CKDB"},
    {"pCkdbzb",
     "select a.*, c.MC as aDcCkMC, d.MC as aDrCkMC from (CKDBZB a left join CK c on a.DCCID=c.ID) left join CK d "
     "on a.DRCID=d.ID",
     "@CKDBZB,aDcCkMC,aDrCkMC", "ID", "aDcCkMC,aDrCkMC"},
    {"pQtkcbd", "select * from QTKCBD"},
    {"pQtkcbdzb",
     "select a.*, l.MC as aLxMC, c.MC as aCkMC from (QTKCBDZB a left join QTKCBDLX l on a.QTKCBDLXID=l.ID) "
     "left join CK c on a.ckid=c.ID",
     "@QTKCBDZB,aLxMC,aCkMC", "ID", "aLxMC,aCkMC"},
    {"pFykzzb", "select * from FYKZZB"},
    {"pFykz", "select * from FYKZ"},
    {"pQtsrzb", "select * from QTSRZB"},
    {"pQtsr", "select * from QTSR"},
    {"pYhckqk", "select * from YHCKQK"},
    {"pXskdHelp", "select * from XSKDZB"},
    {"pCgshHelp", "select * from CGSHZB"},
    {"pThgc", "select * from THGC"},
    {"pSjzl", "select * from Sjzl"},
    {"dspAccounts", "select * from Act_ZQSys", nullptr, nullptr, nullptr, UpdateMode::All, Registry},
    {"pQryPub"},
    {"pPub"},
    {"pItemType",
     "SELECT A.TypeName AS ParentName, B.*\r\nFROM Pub_ItemType AS B LEFT JOIN Pub_ItemType AS A ON "
     "B.ParentCode=A.ItemType",
     "ParentName,@Pub_ItemType", "ItemType", "ParentName"},
    {"pProject", "select * from project"},
    {"pSC_scjhZB", "select * from SC_scjhZB"},
    {"pSC_scjh", "select * from SC_scjh"},
    {"pSC_wlxqjhZB", "select * from SC_wlxqjhZB"},
    {"pSC_wlxqjh", "select * from SC_wlxqjh"},
    {"pSC_cgjhZB", "select * from SC_cgjhZB"},
    {"pSC_cgjh", "select * from SC_cgjh"},
    {"pCj", "select * from Cj"},
    {"pSC_Bomzb", "select * from SC_Bomzb"},
    {"pSC_Bom", "select * from SC_Bom"},
    {"pSC_ProduceOrderZB", "select * from SC_ProduceOrderZB"},
    {"pSC_ProduceOrder", "select * from SC_ProduceOrder"},
    {"pCompanyInfo", "select * from CompanyInfo", "@CompanyInfo", "fAccountID"},
    {"pZC_Item", "select * from ZC_Item"},
    {"pZC_Change", "select * from ZC_Change"},
    {"pZC_Clear", "select * from ZC_Clear"},
    {"pZC_JieChu", "select * from ZC_JieChu"},
    {"pZC_Print", "select * from ZC_Print"},
    {"pZC_wx", "select * from ZC_wx"},
    {"pZC_Gh", "select * from ZC_Gh"},
    {"pZC_Move", "select * from ZC_Move"},
    {"pZC_Tree", "select * from ZC_Tree"},
    {"pZC_Project", "select * from ZC_Project"},
    {"pXiaoqu", "select * from Wy_Xiaoqu"},
    {"pZHTS", "select * from Wy_ZHTS"},
    {"pClientRoom", "select * from Wy_ClientRoom"},
    {"pPublicSet", "select * from Wy_PublicSet"},
    {"pCarPos", "select * from Wy_CarPos"},
    {"pGoods", "select * from Wy_Goods"},
    {"pCltCarPos", "select * from Wy_CltCarPos"},
    {"pCltFyRec", "select * from Wy_CltFyRec"},
    {"pCltFkRec", "select * from Wy_CltFkRec"},
    {"pWy_ZHBX", "select * from Wy_ZHBX"},
    {"pWy_ZHBXzb", "select * from Wy_ZHBXzb"},
    {"pCltSearch", "select * from Wy_ClientRoom"},
    {"pWy_SBWX", "select * from Wy_SBWX"},
    {"pWy_SBWXzb", "select * from Wy_SBWXzb"},
    {"pWy_Project", "select * from Wy_Project"},
    {"pRs_Contract", "select * from Rs_Contract"},
    {"pRs_PX", "select * from Rs_PX"},
    {"pRs_KH", "select * from Rs_KH"},
    {"pRs_DD", "select * from Rs_DD"},
    {"pRs_JC", "select * from Rs_JC"},
    {"pRs_TX", "select * from Rs_TX"},
    {"pYg_Pict", "select * from yg_pict"},
    {"pGz_Item", "select * from Gz_Item"},
    {"pGz_Monthzb", "select * from Gz_Monthzb"},
    {"pGz_Month", "select * from Gz_Month"},
    {"pSC_WtjgZB", "select * from SC_WtjgZB"},
    {"pSC_Wtjg", "select * from SC_Wtjg"},
    {"pZC_ProjectPlanning_1", "select * from ZC_ProjectPlanning"},
    {"pOa_Leave", "select * from Oa_Leave"},
    {"pOa_Overtime", "select * from Oa_Overtime"},
    {"pOa_House", "select * from Oa_House"},
    {"pOa_Keys", "select * from Oa_Keys"},
    {"pOa_Linkman", "select * from Oa_Linkman"},
    {"pOa_Visit", "select * from Oa_Visit"},
    {"pOa_Pass", "select * from Oa_Pass"},
    {"pPub_Project",
     "SELECT A.TypeName AS ParentName, B.*\r\nFROM Pub_Project AS B LEFT JOIN Pub_Project AS A ON "
     "B.ParentCode=A.ItemType",
     "ParentName,@Pub_Project", "ItemType", "ParentName"},
    {"pGz_GZong", "select * from Gz_GZong"},
    {"pGz_GXu", "select * from Gz_GXu"},
    {"pGz_JJGZ", "select * from Gz_JJGZ"},
    {"pLskd", "select * from LSKD"},
    {"pLskdzb", "select * from LSKDZB"},
    {"pVIP", "select * from vip", "@VIP", "ID"},
    {"pVipD", "select * from VipD", "@VipD", "ID"},
    {"pTableColumns", "select * from TableColumns", "@TableColumns", "ID"},
    {"pCY_House", "select * from CY_House", "@CY_House", "ID"},
    {"pCY_HouseTable", "select a.*,b.mc as housemc from CY_HouseTable a, CY_House b where a.HouseID=b.id",
     "@CY_HouseTable,housemc", "ID", "housemc"},
    {"pCY_KDZB", "select  *  from CY_KDZB ", "@CY_KDZB", "DJBH"},
    {"pCY_KD",
     "select M.*,\r\nH.BH as aBH, H.PM as aPM, H.DW as aDW, H.GG as aGG,JJJ\r\nfrom CY_KD M, HP H, M inner join "
     "H on M.HPID=H.ID",
     "@CY_KD,aBH,aPM,aDW,aGG,JJJ", "ID", "aBH,aPM,aDW,aGG,JJJ"},
    {"pCY_YD", "select *\r\nfrom CY_YD", "@CY_YD", "ID"},
    {"pVipSet", "select * from VipSet", "@VipSet", "ID"},
    {"pVersionInfor", "select * from VersionInfor", "@VersionInfor", "sName", nullptr, UpdateMode::All, Registry},
    {"pAccountTemp", nullptr, nullptr, nullptr, nullptr, UpdateMode::All, Registry},
    {"pHPHSFS", "select * from HPHSFS", "@HPHSFS", "ID"},
    {"pGz_GongZ", "select * from Gz_GongZ"},
    {"pGz_JSGZ", "select * from Gz_JSGZ"},
    {"pCrm_Custgj", "select * from Crm_Custgj"},
    {"pCrm_CustVisit", "select * from Crm_CustVisit"},
    {"pHp_Pict", "select * from hp_pict", "@hp_pict", "ID"},
    {"pPub_PrintModal", "select * from pub_PrintModal", "@pub_PrintModal", "ID"},
    {"pCrm_HeTong", "select * from Crm_HeTong"},
    {"pCrm_LinkMan", "select * from Crm_LinkMan"},
    {"pCrm_SaleChance", "select * from Crm_SaleChance"},
};

#undef ZQ_LINE_STATEMENT
#undef ZQ_LINE_FIELDS
#undef ZQ_LINE_READONLY

// The report module: every provider's own statement is incomplete on purpose, so each
// request must bring the client's statement.
const char *const kReportProviders[] = {
    "pKhXsHz",   "pKhXsMx",   "pHpXsHz",   "pHpXsMx",   "pYwyXsHz", "pYwyXsMx", "pDqXsHz", "pDqXsMx", "pHplbXsHz",
    "pHplbXsMx", "pHpXsMlHz", "pHpXsMlMx", "pXsMlAdjs", "pYwyYjtj", "pXsddQk",  "pXsMsdj", "pXsMlNb", "pXsMlNbMx",
    "pGysGhHz",  "pGysGhMx",  "pHpCgHz",   "pHpCgMx",   "pYwyCgHz", "pYwyCgMx", "pCgddQk", "pCgMfDj", "pCkkcHz",
    "pCkkcMx",   "pHpCwb",    "pYskZb",    "pYskZlfx",  "pYfkZb",   "pYfkZlfx", "pYskMx",  "pYfkMx",  "pYskZlMx",
    "pYfkZlMx",  "pFxt",      "pRqLsz",    "pGysLsz",   "pKhLsz",   "pSzLsz",   "pCkLsz",  "pSzHz",   "pXjyhHz",
    "pYyqkHz",   "pSzMx",     "pXjyhMx",   "pYylrb",    "pJdqYsk",  "pCqYsk",   "pJdqYfk", "pCqYfk",  "pBbPub",
};

// Null gives an empty list, and empty pieces are skipped, so "" gives no names either. Each name
// is trimmed: "a, b" gives a and b.
QStringList splitNames(const char *list)
{
    if (!list)
        return {};
    QStringList names;
    for (const QString &part : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(part.trimmed());
    return names;
}

// A linear scan over kTables; it runs only while a catalogue is being built, which happens once
// per module.
QStringList tableColumns(const QString &table)
{
    for (const TableColumns &t : kTables) {
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return splitNames(t.columns);
    }
    // qFatal does not return, so the function needs no return value after it. An unknown table in
    // a field list ends the process when the catalogue is first built, not during a request.
    qFatal("provider catalogue: no column list for table %s", qPrintable(table));
}

// Compares without regard to case, so "MC" in a read-only list matches "mc" in the field list.
bool containsName(const QStringList &names, const QString &name)
{
    for (const QString &n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Copies the name, database, statement and mode; a provider without a field list is finished
// there. Otherwise each field entry is expanded ("@CGSH" becomes CGSH's columns), and every
// resulting name becomes one FieldDef with its flags.
ProviderDef build(const Entry &entry)
{
    ProviderDef def;
    def.name = QString::fromLatin1(entry.name);
    def.database = entry.database;
    def.statement = entry.statement ? QString::fromLatin1(entry.statement) : QString();
    def.mode = entry.mode;
    if (!entry.fields)
        return def;
    const QStringList locate = splitNames(entry.locate);
    const QStringList readOnly = splitNames(entry.readOnly);
    for (const QString &entry : splitNames(entry.fields)) {
        // An "@" entry is replaced by the table's columns in schema order, so the fields keep the
        // statement's column order: "ParentName,@DQ" gives ParentName, ID, ParentCode, and so on.
        const QStringList names = entry.startsWith(QLatin1Char('@')) ? tableColumns(entry.mid(1)) : QStringList{entry};
        for (QString name : names) {
            // A trailing '*' is cut from the name, and the field is then never written: "ID*" in
            // TableColumns gives a field ID with written false.
            const bool autonumber = name.endsWith(QLatin1Char('*'));
            if (autonumber)
                name.chop(1);
            FieldDef field;
            field.name = name;
            const bool isReadOnly = containsName(readOnly, name);
            // A field is written unless it is read-only or an autonumber. Locate fields can still
            // be written: pAppUserGroup's ID is locate, key and written, while its mc is only
            // read.
            field.written = !isReadOnly && !autonumber;
            field.locate = containsName(locate, name);
            // The key is exactly the set of locate fields, so pAppLog's empty locate list leaves
            // it with no key field at all.
            field.key = field.locate;
            def.fields.append(field);
        }
    }
    return def;
}

// Providers in insertion order, plus a name index for findProvider.
struct ModuleCatalog {
    QVector<ProviderDef> providers;
    QHash<QString, int> byName;  // lower-case name -> index

    void add(ProviderDef def)
    {
        // The index is taken before the append, so it is the new element's position. A second name
        // that differs only in case replaces the first in byName, while both stay in providers.
        byName.insert(def.name.toLower(), int(providers.size()));
        providers.append(std::move(def));
    }
};

const ModuleCatalog &moduleCatalog(Module module)
{
    // Function-local statics are built once, on the first call, with thread-safe initialization,
    // and they last until the process exits; this is why the pointers from findProvider stay
    // valid.
    static const ModuleCatalog datas = [] {
        ModuleCatalog c;
        for (const Entry &entry : kMainProviders)
            c.add(build(entry));
        return c;
    }();
    static const ModuleCatalog datasBb = [] {
        ModuleCatalog c;
        for (const char *name : kReportProviders) {
            ProviderDef def;
            def.name = QString::fromLatin1(name);
            // Every report provider gets the same unfinished select and no field list, so any
            // request on it has to bring the client's statement.
            def.statement = QStringLiteral("select * from ");
            c.add(std::move(def));
        }
        return c;
    }();
    // Any module other than Datas gets the report catalogue.
    return module == Module::Datas ? datas : datasBb;
}

}  // namespace

// Drops one leading lowercase 'p': pHp gives Hp, while dspAccounts, which starts with 'd', keeps
// its whole name.
QString ProviderDef::datasetName() const
{
    if (name.startsWith(QLatin1Char('p')))
        return name.mid(1);
    return name;
}

// Lower-cases the name to match byName's keys, so both "PHP" and "php" find pHp. Returns null when
// no provider has the name; otherwise the pointer points into the static catalogue.
const ProviderDef *findProvider(Module module, const QString &name)
{
    const ModuleCatalog &catalog = moduleCatalog(module);
    const auto found = catalog.byName.constFind(name.toLower());
    if (found == catalog.byName.constEnd())
        return nullptr;
    return &catalog.providers.at(found.value());
}

// The providers in published order, which is the order they were added.
const QVector<ProviderDef> &allProviders(Module module) { return moduleCatalog(module).providers; }

}  // namespace zq::providers
