/*
 * Fills a fake server with a small shop: tenancy, taxes, prices, document types, partners,
 * products, stock and a sales terminal. DemoShop::seed runs top to bottom, and ids returned by
 * earlier inserts feed later rows, so the order of the blocks matters. Names and codes are
 * computed from the loop index and constant lists, while prices, stock and parts of the tax ids
 * come from one Dice with a fixed seed. At the end it registers the login users and hands over to
 * other seeders, some of which build on these rows.
 */
#include "support/demo_shop.h"
#include "support/fake_electronic_invoices.h"
#include "support/demo_orders.h"
#include "support/demo_charts.h"
#include "support/demo_settings.h"
#include "support/demo_invoice_payments.h"

#include <QMap>
#include <QRegularExpression>
#include <cmath>

namespace {

// The JSON values are built from std::string, and toStdString encodes as UTF-8, so accented
// letters are kept.
std::string s(const QString &text) { return text.toStdString(); }

// Deterministic numbers, so every start of the demo shows the same shop.
struct Dice
{
    // The whole sequence follows from this one value. A draw moves it on, so adding, dropping or
    // reordering a draw changes the numbers drawn after it.
    quint64 state;
    quint32 next()
    {
        // The product wraps around at 64 bits, which is well defined for an unsigned type and acts
        // as the modulus of the generator.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the upper 31 bits are handed out, as the low bits of such a generator repeat after
        // short periods.
        return quint32(state >> 33);
    }
    // Both ends are included: range(1, 6) takes the remainder by 6, which is 0 to 5, and adds 1.
    // hi must not be below lo; with hi equal to lo - 1 the divisor would be zero.
    int range(int lo, int hi) { return lo + int(next() % quint32(hi - lo + 1)); }
};

// Rounds to whole cents, with halves going away from zero: 2.314 becomes 2.31. Prices are derived
// by multiplication and would otherwise carry more decimals than the price list's precision of 2.
double money(double v) { return std::round(v * 100.0) / 100.0; }

// A UPC-A code with its check digit.
QString upc(qint64 body11)
{
    // Pads with leading zeros to 11 digits, which the loop relies on when it indexes them. The
    // width is a minimum, so a longer body would not be cut; callers have to stay within 11
    // digits.
    const QString digits = QStringLiteral("%1").arg(body11, 11, 10, QLatin1Char('0'));
    int odd = 0, even = 0;
    for (int i = 0; i < 11; ++i)
        (i % 2 == 0 ? odd : even) += digits[i].digitValue();
    // Index 0 is the first digit, so the even indexes carry the weight 3. For 74130000000 the sums
    // are 7 + 1 = 8 and 4 + 3 = 7, the total is 8 * 3 + 7 = 31, and the check digit is 9. The
    // outer % 10 turns a 10 into 0 when the total ends in 0.
    const int check = (10 - (odd * 3 + even) % 10) % 10;
    return digits + QString::number(check);
}

// One product family, from which names and prices are generated. The entries in categories() are
// initialised by position, so a field added or moved here has to be matched there in each entry.
struct Category
{
    QString name;
    QString code;
    int taxCategory; // index into the tax categories
    // Items, brands and sizes are combined with each other, and their counts serve as divisors
    // when a product name is picked, so none of the three lists may be empty.
    QStringList items;
    QStringList brands;
    QStringList sizes;
    // Bounds of the random selling price. The list price is set 10 % above the selling price and
    // can therefore exceed maxPrice.
    double minPrice;
    double maxPrice;
};

// The list is built on the first call and lives until the process ends, so references into it,
// like the one the product loop takes, stay valid after the call.
const QList<Category> &categories()
{
    static const QList<Category> list = {
        {"Bebidas",
         "BEB",
         0,
         {"Agua", "Refresco de cola", "Jugo de naranja", "Té frío", "Bebida energética", "Malta", "Soda de limón"},
         {"Cascada", "Tropical", "Bahía", "Volcán", "Istmo"},
         {"355 ml", "600 ml", "1 L", "2 L"},
         0.45,
         3.75},
        {"Snacks",
         "SNK",
         0,
         {"Papitas", "Platanitos", "Galletas de soda", "Maní salado", "Chocolate", "Galletas rellenas"},
         {"Crujis", "Dulcería", "Canal", "Boquete"},
         {"40 g", "90 g", "150 g", "300 g"},
         0.35,
         4.50},
        {"Abarrotes",
         "ABA",
         2,
         {"Arroz", "Frijoles rojos", "Lentejas", "Azúcar", "Aceite vegetal", "Harina de maíz", "Pasta espagueti",
          "Sal"},
         {"El Granero", "Campo", "Doña Ana", "Chiriquí"},
         {"500 g", "1 kg", "2 kg", "5 kg"},
         0.60,
         12.90},
        {"Limpieza",
         "LIM",
         0,
         {"Detergente", "Cloro", "Jabón de platos", "Desinfectante", "Suavizante", "Limpiavidrios"},
         {"Brillo", "Aroma", "Pulcro", "Casa Limpia"},
         {"500 ml", "1 L", "2 L", "4 L"},
         0.95,
         14.50},
        {"Cuidado personal",
         "CUI",
         0,
         {"Champú", "Jabón de tocador", "Pasta dental", "Desodorante", "Crema corporal", "Papel higiénico"},
         {"Suave", "Fresca", "Natura", "Brisa"},
         {"Individual", "Paquete x3", "Paquete x6", "Familiar"},
         0.75,
         11.95},
        {"Licores",
         "LIC",
         1,
         {"Cerveza lager", "Ron añejo", "Seco", "Vino tinto", "Cerveza negra"},
         {"Atlántico", "Pacífico", "Herrera", "Cordillera"},
         {"355 ml", "750 ml", "1 L", "Six pack"},
         1.10,
         29.90},
    };
    return list;
}

// Customers pick from these lists by index, and the number of entries decides when a value comes
// round again. Adding or reordering entries therefore renames customers and changes the e-mail
// addresses made from the names.
const QStringList kFirstNames
    = {"María", "José",   "Ana",     "Luis", "Carmen", "Carlos", "Rosa",  "Jorge", "Elena",   "Ricardo",
       "Itzel", "Abdiel", "Yariela", "Omar", "Gisela", "Rubén",  "Mayra", "Édgar", "Lourdes", "Iván"};
const QStringList kLastNames
    = {"González", "Rodríguez", "Pérez", "Sánchez", "Castillo",  "Herrera", "Batista", "Vergara",
       "Quintero", "De León",   "Núñez", "Ortega",  "Samaniego", "Pinzón",  "Ábrego",  "Córdoba"};
const QStringList kCompanies
    = {"Ferretería El Puente", "Panadería Santa Ana", "Farmacia Bella Vista",   "Hotel Las Brisas",
       "Restaurante El Fogón", "Lavandería Express",  "Constructora Istmeña",   "Café Boquete",
       "Taller Hermanos Ruiz", "Colegio San Miguel",  "Clínica Dental Sonrisa", "O'Neil & Co."};
const QStringList kStreets = {"Calle 50",
                              "Vía España",
                              "Avenida Balboa",
                              "Calle Uruguay",
                              "Vía Argentina",
                              "Avenida Perú",
                              "Calle 73 San Francisco",
                              "Vía Porras",
                              "Avenida Justo Arosemena"};
const QStringList kTowns = {"Panamá", "San Miguelito", "La Chorrera", "Arraiján", "Colón", "David"};

} // namespace

// The names come in table order, in which products are also dealt out: product i belongs to entry
// i % 6.
QStringList DemoShop::categoryNames()
{
    QStringList out;
    for (const Category &c : categories())
        out.append(c.name);
    return out;
}

// The options set the numbers of customers and products, the Yappy endpoint and whether invoices
// appear on read. Some rows get constant ids and the rest take what insert returns; a second run
// on the same fake would insert the same constant ids again.
void DemoShop::seed(FakeIdempiere &fake, const DemoShopOptions &options)
{
    // Customers and products share this one Dice, customers first. With another number of
    // customers the products keep their names and codes but get other prices and stock.
    Dice dice{20240601};

    // These calls give the fake the codes of each list column and a label for each code. The code
    // is what is later read as the id: demoorders::seed compares the id of DocBaseType with SOO,
    // ARI and ARC.
    fake.setListColumn("ProductType", {{"I", "Item"}, {"S", "Service"}, {"R", "Resource"}, {"E", "Expense type"}});
    fake.setListColumn(
        "DocBaseType",
        {{"SOO", "Sales Order"}, {"ARI", "AR Invoice"}, {"ARC", "AR Credit Memo"}, {"ARR", "AR Receipt"}});
    fake.setListColumn("DocSubTypeSO",
                       {{"WR", "POS Order"}, {"SO", "Standard Order"}, {"RM", "Return Material"}, {"OB", "Quotation"}});
    fake.setListColumn(
        "FE_tipoDocumento",
        {{"01", "Factura de operación interna"}, {"04", "Nota de crédito"}, {"03", "Factura de exportación"}});
    fake.setListColumn(
        "TenderType",
        {{"X", "Efectivo"}, {"K", "Tarjeta"}, {"Y", "Yappy"}, {"R", "Descuento jubilado"}, {"G", "Descuento global"}});
    fake.setListColumn("TipoClienteFE",
                       {{"01", "Contribuyente"}, {"02", "Consumidor final"}, {"03", "Gobierno"}, {"04", "Extranjero"}});
    fake.setListColumn("DocStatus", {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"CL", "Closed"}});
    fake.setReferenceTable("QVR_YappyReceiptUnit_ID", "QVR_YappyReceiptUnit");
    // The AD_OrgInfo rows below use the organisation's id as their own, matching the column named
    // here.
    fake.declareTable("AD_OrgInfo", QStringLiteral("AD_Org_ID"));
    fake.declareTable("M_Storage", QString());
    // C_Country and C_City get rows further down. For others, such as C_Order, this function adds
    // no rows itself, so the declaration is all it does for them.
    for (const char *t :
         {"C_Order", "C_OrderLine", "C_Invoice", "C_Payment", "C_AllocationHdr", "QVR_CloseCash", "QVR_POSPaymentTrace",
          "AD_Image", "C_City", "C_Country", "AD_Sequence", "AD_Document_Action_Access"})
        fake.declareTable(QString::fromLatin1(t));

    // Tenancy.
    fake.insert("AD_Client", {{"id", kClientId}, {"Name", "Minisúper La Esquina"}, {"Value", "LaEsquina"}});
    // A second client with its own organisation, role and warehouse gives the admin user a real
    // choice of client. These names are written out again in addUsers, so a change here has to be
    // repeated there.
    fake.insert("AD_Client", {{"id", kOtherClientId}, {"Name", "Distribuidora Istmo"}, {"Value", "Istmo"}});
    fake.insert("AD_Org",
                {{"id", kOrgId}, {"AD_Client_ID", kClientId}, {"Name", "Tienda Central"}, {"Value", "Central"}});
    fake.insert("AD_Org",
                {{"id", kOtherOrgId}, {"AD_Client_ID", kOtherClientId}, {"Name", "Bodega Istmo"}, {"Value", "Bodega"}});
    // This branch belongs to the first client, but addUsers gives neither user access to it.
    fake.insert("AD_Org",
                {{"id", kBranchOrgId}, {"AD_Client_ID", kClientId}, {"Name", "Sucursal Norte"}, {"Value", "Norte"}});
    fake.insert("AD_Role", {{"id", kCashierRoleId}, {"AD_Client_ID", kClientId}, {"Name", "La Esquina Cajero"}});
    fake.insert("AD_Role", {{"id", kAdminRoleId}, {"AD_Client_ID", kClientId}, {"Name", "La Esquina Administrador"}});
    fake.insert("AD_Role", {{"id", kOtherRoleId}, {"AD_Client_ID", kOtherClientId}, {"Name", "Istmo Administrador"}});
    fake.insert("M_Warehouse",
                {{"id", kWarehouseId},
                 {"AD_Client_ID", kClientId},
                 {"AD_Org_ID", kOrgId},
                 {"Name", "Almacén Central"},
                 {"Value", "Central"}});
    fake.insert("M_Warehouse",
                {{"id", kOtherWarehouseId},
                 {"AD_Client_ID", kOtherClientId},
                 {"AD_Org_ID", kOtherOrgId},
                 {"Name", "Bodega Istmo"},
                 {"Value", "Istmo"}});
    // The locator ties stock to a warehouse: the M_Storage rows carry only the locator, and the
    // search view finds the warehouse through it.
    const qint64 locator = fake.insert("M_Locator",
                                       {{"AD_Client_ID", kClientId},
                                        {"AD_Org_ID", kOrgId},
                                        {"M_Warehouse_ID", kWarehouseId},
                                        {"Value", "Estante principal"}});
    // Puts the shop's client and organisation and IsActive on a row. The given columns are copied
    // over these defaults, so a caller can override one of them or add an id.
    auto own = [&](Json columns) {
        Json out = {{"AD_Client_ID", kClientId}, {"AD_Org_ID", kOrgId}, {"IsActive", true}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            out[it.key()] = *it;
        return out;
    };

    // Taxes: ITBMS 7 % (general), 10 % (liquor), exempt (basic food).
    const qint64 tc7 = fake.insert("C_TaxCategory", own({{"Name", "ITBMS 7%"}, {"IsDefault", true}}));
    const qint64 tc10 = fake.insert("C_TaxCategory", own({{"Name", "ITBMS 10%"}, {"IsDefault", false}}));
    const qint64 tc0 = fake.insert("C_TaxCategory", own({{"Name", "Exento"}, {"IsDefault", false}}));
    // Indexed by Category::taxCategory, so the order is fixed: 0 is 7 %, 1 is 10 % and 2 is
    // exempt. Swapping the last two would tax groceries at 10 % and leave liquor exempt.
    const qint64 taxCategories[] = {tc7, tc10, tc0};
    // A product names only its tax category; the rate is found through the C_Tax row with the same
    // C_TaxCategory_ID.
    fake.insert("C_Tax",
                own({{"Name", "ITBMS 7%"},
                     {"Rate", 7.0},
                     {"C_TaxCategory_ID", tc7},
                     {"IsTaxExempt", false},
                     {"IsSalesTax", false},
                     {"IsDefault", true},
                     {"SOPOType", "B"}}));
    fake.insert("C_Tax",
                own({{"Name", "ITBMS 10%"},
                     {"Rate", 10.0},
                     {"C_TaxCategory_ID", tc10},
                     {"IsTaxExempt", false},
                     {"IsSalesTax", false},
                     {"IsDefault", false},
                     {"SOPOType", "B"}}));
    fake.insert("C_Tax",
                own({{"Name", "Exento"},
                     {"Rate", 0.0},
                     {"C_TaxCategory_ID", tc0},
                     {"IsTaxExempt", true},
                     {"IsSalesTax", false},
                     {"IsDefault", false},
                     {"SOPOType", "B"}}));
    // The id is a constant because the terminal below names this charge as its
    // POS_Discount_Charge_ID.
    fake.insert("C_Charge", own({{"id", kDiscountChargeId}, {"Name", "Descuento POS"}, {"C_TaxCategory_ID", tc7}}));
    // Unit and currency both have the id 100, which the products, the price list and the bank
    // account below repeat as a plain number.
    fake.insert("C_UOM", {{"id", 100}, {"Name", "Each"}, {"X12DE355", "EA"}});
    fake.insert("C_Currency", {{"id", 100}, {"ISO_Code", "USD"}, {"Name", "US Dollar"}, {"CurSymbol", "$"}});
    fake.insert("C_PaymentTerm",
                own({{"Name", "Contado"}, {"Value", "Immediate"}, {"IsDefault", true}, {"NetDays", 0}}));
    fake.insert("C_PaymentTerm",
                own({{"Name", "30 días"}, {"Value", "30 Net"}, {"IsDefault", false}, {"NetDays", 30}}));

    // Price list.
    fake.insert("M_PriceList",
                own({{"id", kPriceListId},
                     {"Name", "Precios de venta"},
                     {"IsSOPriceList", true},
                     {"IsDefault", true},
                     {"C_Currency_ID", 100},
                     {"PricePrecision", 2},
                     {"IsTaxIncluded", false}}));
    // An expired and a future version around the one in force, the old one
    // listed first as the server lists an unordered expand.
    fake.insert("M_PriceList_Version",
                own({{"id", kPriceListVersionId - 2},
                     {"Name", "Precios 2023"},
                     {"M_PriceList_ID", kPriceListId},
                     {"ValidFrom", "2023-01-01"}}));
    // The product prices below belong to this version. In 2025, for example, the versions of 2023
    // and 2024 have both begun and that of 2099 has not, so the latest one begun is the right
    // pick. Taking the first row or the highest date leads to a version that gets no prices here.
    fake.insert("M_PriceList_Version",
                own({{"id", kPriceListVersionId},
                     {"Name", "Precios 2024"},
                     {"M_PriceList_ID", kPriceListId},
                     {"ValidFrom", "2024-01-01"}}));
    fake.insert("M_PriceList_Version",
                own({{"id", kPriceListVersionId - 1},
                     {"Name", "Precios 2099"},
                     {"M_PriceList_ID", kPriceListId},
                     {"ValidFrom", "2099-01-01"}}));

    // Document types.
    const qint64 posOrder = fake.insert(
        "C_DocType",
        own({{"Name", "Orden POS"}, {"DocBaseType", "SOO"}, {"DocSubTypeSO", "WR"}, {"FE_tipoDocumento", "01"}}));
    // The terminal uses this type as C_DocTypeRefund_ID, next to posOrder for normal sales.
    const qint64 posReturn = fake.insert(
        "C_DocType",
        own({{"Name", "Devolución POS"}, {"DocBaseType", "SOO"}, {"DocSubTypeSO", "RM"}, {"FE_tipoDocumento", "04"}}));
    // Nothing in this function points at this type, so its id is not kept. It still gets a number
    // sequence and role access, because demoorders::seed handles each type with base SOO.
    fake.insert(
        "C_DocType",
        own({{"Name", "Orden de venta"}, {"DocBaseType", "SOO"}, {"DocSubTypeSO", "SO"}, {"FE_tipoDocumento", "01"}}));
    fake.insert("C_DocType", own({{"Name", "Factura"}, {"DocBaseType", "ARI"}, {"FE_tipoDocumento", "01"}}));
    fake.insert("C_DocType", own({{"Name", "Nota de crédito"}, {"DocBaseType", "ARC"}, {"FE_tipoDocumento", "04"}}));
    fake.insert("C_DocType", own({{"Name", "Recibo"}, {"DocBaseType", "ARR"}}));

    // Business partner groups, identification types, locations.
    const qint64 groupRetail
        = fake.insert("C_BP_Group", own({{"Name", "Clientes"}, {"Value", "Clientes"}, {"IsDefault", true}}));
    // Companies among the generated customers go into this group, people into groupRetail.
    const qint64 groupWholesale = fake.insert("C_BP_Group", own({{"Name", "Mayoristas"}, {"Value", "Mayoristas"}}));
    const qint64 groupStaff = fake.insert("C_BP_Group", own({{"Name", "Personal"}, {"Value", "Personal"}}));
    const qint64 idCedula = fake.insert("LCO_TaxIdType", own({{"Name", "Cédula"}, {"Value", "CIP"}}));
    const qint64 idRuc = fake.insert("LCO_TaxIdType", own({{"Name", "RUC"}, {"Value", "RUC"}}));
    const qint64 idPassport = fake.insert("LCO_TaxIdType", own({{"Name", "Pasaporte"}, {"Value", "PAS"}}));
    // seedDemoSettings finds this row by its CountryCode and attaches the townships to it.
    const qint64 panama = fake.insert("C_Country", {{"id", 1000000}, {"Name", "Panamá"}, {"CountryCode", "PA"}});
    fake.insert("C_City", own({{"Name", "Panamá"}, {"C_Country_ID", panama}}));

    // Returns the id of the new C_Location. It uses panama, so it has to stand after the insert of
    // the country.
    auto addLocation = [&](const QString &address1, const QString &town) {
        return fake.insert("C_Location", own({{"Address1", s(address1)}, {"City", s(town)}, {"C_Country_ID", panama}}));
    };
    // Creates a partner with one contact and one address and returns the partner's id. The partner
    // goes in first, since the contact and the address link both need its id, and the location
    // goes in before the link. fixedUser sets the contact's id, for partners who also sign in.
    auto addPartner = [&](Json columns, const QString &contact, const QString &email, const QString &address,
                          const QString &town, std::optional<qint64> fixedUser = std::nullopt) {
        const qint64 id = fake.insert("C_BPartner", own(std::move(columns)));
        Json user = own({{"Name", s(contact)}, {"C_BPartner_ID", id}, {"IsBillTo", true}});
        // Without an address the EMail column is left out instead of being stored as an empty
        // text, so readers must cope with its absence.
        if (!email.isEmpty())
            user["EMail"] = s(email);
        if (fixedUser)
            user["id"] = *fixedUser;
        fake.insert("AD_User", user);
        const qint64 location = addLocation(address, town);
        fake.insert("C_BPartner_Location",
                    own({{"Name", s(address)},
                         {"C_BPartner_ID", id},
                         {"C_Location_ID", location},
                         {"IsBillTo", true},
                         {"IsShipTo", true}}));
        return id;
    };

    // The cash customer of the terminal, then the staff (sales representatives).
    fake.insert("C_BPartner",
                own({{"id", kCashCustomerId},
                     {"Value", "CF"},
                     {"Name", "Consumidor Final"},
                     {"IsCustomer", true},
                     {"IsSalesRep", false},
                     {"C_BP_Group_ID", groupRetail},
                     {"LCO_TaxIdType_ID", idCedula},
                     {"TaxID", "CF"},
                     {"TipoClienteFE", "02"},
                     {"M_PriceList_ID", kPriceListId}}));
    // The cash customer has the shop's own address, as a terminal's cash
    // customer needs one to sell.
    {
        // The address is added directly and not through addPartner, which would also create a
        // contact; the cash customer has none.
        const qint64 location = addLocation(QStringLiteral("Vía España"), QStringLiteral("Panamá"));
        fake.insert("C_BPartner_Location",
                    own({{"Name", "Vía España"},
                         {"C_BPartner_ID", kCashCustomerId},
                         {"C_Location_ID", location},
                         {"IsBillTo", true},
                         {"IsShipTo", true}}));
    }
    // The contact takes the id of the login user, so the terminal's SalesRep_ID and the AD_User
    // updates below reach this row.
    addPartner({{"Value", "cajero"},
                {"Name", "Yamileth Cajera"},
                {"IsCustomer", false},
                {"IsEmployee", true},
                {"IsSalesRep", true},
                {"C_BP_Group_ID", groupStaff}},
               "Yamileth Cajera", "cajero@laesquina.example", "Calle 50", "Panamá", kCashierUserId);
    addPartner({{"Value", "gerente"},
                {"Name", "Rogelio Gerente"},
                {"IsCustomer", false},
                {"IsEmployee", true},
                {"IsSalesRep", true},
                {"C_BP_Group_ID", groupStaff}},
               "Rogelio Gerente", "gerente@laesquina.example", "Calle 50", "Panamá", kAdminUserId);
    // The login names of the demo users are the AD_User names the server matches.
    fake.update("AD_User", kCashierUserId, {{"Name", kCashierName}, {"Description", "Yamileth Cajera"}});
    // The back-office user signs in to both clients: like the server's own
    // administrator it is a user of the system client, which every client sees.
    fake.update("AD_User", kAdminUserId,
                {{"Name", kAdminName}, {"Description", "Rogelio Gerente"}, {"AD_Client_ID", 0}});

    // Customers: people and companies, with contacts and addresses.
    for (int i = 0; i < options.customers; ++i) {
        // Every fifth customer is a company, at the indexes 4, 9, 14 and so on: ten customers make
        // eight people and two companies.
        const bool company = i % 5 == 4;
        QString name, taxId, dv, email, fe;
        qint64 idType;
        if (company) {
            // i / 5 counts the companies. Once the twelve names are used up, a number is added: at
            // i = 64 the count is 12, which takes the first name again with a 2 behind it.
            name = kCompanies[(i / 5) % kCompanies.size()];
            if (i / 5 >= kCompanies.size())
                name += QStringLiteral(" %1").arg(i / 5 / kCompanies.size() + 1);
            // The first marker takes five digits and the second the last two digits of a year, so
            // draws of 12345 and 15 give 155612345-1-2015.
            taxId = QStringLiteral("1556%1-1-20%2").arg(dice.range(10000, 99999)).arg(dice.range(10, 23));
            dv = QString::number(dice.range(10, 99));
            idType = idRuc;
            fe = QStringLiteral("01");
            email = QStringLiteral("compras%1@cliente.example").arg(i);
        } else {
            // First names repeat every 20 customers, and i / 20 shifts the last name so that the
            // pairs do not come round early: i = 1 takes last name 7, while i = 21 takes (147 + 1)
            // % 16 = 4. No pair recurs within the first 320 indexes.
            name = kFirstNames[i % kFirstNames.size()] + ' '
                + kLastNames[(i * 7 + i / kFirstNames.size()) % kLastNames.size()];
            // Every thirteenth index, starting at 12, holds a passport instead of a cédula, unless
            // the company rule above has already taken it, as at i = 64.
            const bool foreigner = i % 13 == 12;
            taxId = foreigner ? QStringLiteral("PA%1").arg(dice.range(100000, 999999))
                              : QStringLiteral("%1-%2-%3")
                                    .arg(dice.range(1, 9))
                                    .arg(dice.range(100, 999))
                                    .arg(dice.range(1000, 9999));
            idType = foreigner ? idPassport : idCedula;
            fe = foreigner ? QStringLiteral("04") : QStringLiteral("02");
            // People at indexes divisible by 3 get no e-mail, so the data contains that case too.
            // Lower-casing has to come before the filter, which keeps only a to z and dots.
            // Decomposing splits é into e and an accent, so the filter drops the accent and not
            // the letter. The index at the end keeps equal names apart.
            if (i % 3 != 0)
                email = name.toLower()
                            .replace(' ', '.')
                            .normalized(QString::NormalizationForm_D)
                            .remove(QRegularExpression(QStringLiteral("[^a-z.]")))
                    + QStringLiteral("%1@correo.example").arg(i);
        }
        // The customer code counts from 1 with at least four digits: i = 0 gives C0001.
        Json columns = {{"Value", s(QStringLiteral("C%1").arg(i + 1, 4, 10, QLatin1Char('0')))},
                        {"Name", s(name)},
                        {"IsCustomer", true},
                        {"IsSalesRep", false},
                        {"C_BP_Group_ID", company ? groupWholesale : groupRetail},
                        {"LCO_TaxIdType_ID", idType},
                        {"TaxID", s(taxId)},
                        {"TipoClienteFE", s(fe)},
                        {"M_PriceList_ID", kPriceListId}};
        // Only companies were given a dv above, so for people the column stays absent.
        if (!dv.isEmpty())
            columns["dv"] = s(dv);
        const QString street = kStreets[i % kStreets.size()] + QStringLiteral(", casa %1").arg(dice.range(1, 120));
        addPartner(columns, name, email, street, kTowns[i % kTowns.size()]);
    }

    // Product categories and products with prices and stock.
    QList<qint64> categoryIds;
    // The ids are stored in the order of categories(), so one index ci serves the table, the ids
    // and the counters alike.
    for (const Category &c : categories())
        categoryIds.append(fake.insert("M_Product_Category", own({{"Name", s(c.name)}, {"Value", s(c.code)}})));
    QList<int> counters(categories().size(), 0);
    // Products are dealt to the six categories in turn, which keeps the categories about equal in
    // size for any count. k numbers the products within their category: i = 13 falls into category
    // 1 as its third product, with k = 2.
    for (int i = 0; i < options.products; ++i) {
        const int ci = i % categories().size();
        const Category &c = categories()[ci];
        const int k = counters[ci]++;
        const int combos = c.items.size() * c.brands.size() * c.sizes.size();
        const int combo = k % combos;
        // combo is split like a number with three digits, the item changing fastest, then the
        // brand, then the size. For k = 8 in the first category, with 7 items and 5 brands, this
        // is item 8 % 7 = 1, brand 8 / 7 = 1 and size 8 / 35 = 0: Refresco de cola Tropical 355
        // ml.
        QString name = c.items[combo % c.items.size()] + ' ' + c.brands[(combo / c.items.size()) % c.brands.size()]
            + ' ' + c.sizes[(combo / (c.items.size() * c.brands.size())) % c.sizes.size()];
        // Once each combination has been used, the names start over with a batch number. The first
        // category has 7 * 5 * 4 = 140 combinations, so k = 140 takes its first name again with
        // lote 2.
        if (k >= combos)
            name += QStringLiteral(" lote %1").arg(k / combos + 1);
        // Numbered by k and not by combo, so the code stays distinct when the names start over: k
        // = 140 gives BEB-0141.
        const QString sku = QStringLiteral("%1-%2").arg(c.code).arg(k + 1, 4, 10, QLatin1Char('0'));
        // The draw gives a fraction from 0 to 0.9999 of the price span. Between 0.45 and 3.75, a
        // draw of 5000 gives 0.45 + 3.30 * 0.5 = 2.10.
        const double price = money(c.minPrice + (c.maxPrice - c.minPrice) * (dice.next() % 10000) / 10000.0);
        // The UPC body is a fixed base plus i, so the codes differ between products without using
        // up a draw.
        const qint64 product = fake.insert("M_Product",
                                           own({{"Value", s(sku)},
                                                {"Name", s(name)},
                                                {"SKU", s(sku)},
                                                {"UPC", s(upc(74130000000LL + i))},
                                                {"M_Product_Category_ID", categoryIds[ci]},
                                                {"C_TaxCategory_ID", taxCategories[c.taxCategory]},
                                                {"C_UOM_ID", 100},
                                                {"ProductType", "I"},
                                                {"IsSold", true},
                                                {"IsStocked", true}}));
        // The price limit equals the selling price and the list price lies 10 % above it, 2.31 for
        // 2.10. The search view starts from these rows, so a product without one would not show up
        // there.
        fake.insert("M_ProductPrice",
                    own({{"M_Product_ID", product},
                         {"M_PriceList_Version_ID", kPriceListVersionId},
                         {"PriceStd", price},
                         {"PriceList", money(price * 1.1)},
                         {"PriceLimit", price}}));
        // Products 0, 17, 34 and so on are out of stock. They skip the draw, so changing this rule
        // also changes the numbers of the products after them.
        const int qty = i % 17 == 0 ? 0 : dice.range(1, 240);
        // A product that is out of stock still gets its row, so the search view lists the
        // warehouse with 0 instead of leaving it out.
        fake.insert("M_Storage",
                    own({{"M_Product_ID", product},
                         {"M_Locator_ID", locator},
                         {"QtyOnHand", double(qty)},
                         {"QtyReserved", 0.0}}));
    }

    // The product search view: one row per product and price-list version,
    // with the stock per warehouse as a JSON text.
    fake.setComputedTable("RV_POS_Product_Search", [&fake] {
        // Stock is summed in one pass before the price loop, so that each price needs only a
        // lookup. The callback reads the tables whenever it runs, so changes made to them after
        // seeding show up in its rows.
        QHash<qint64, QMap<qint64, double>> stock; // product -> warehouse -> quantity
        for (const Json &row : fake.records("M_Storage")) {
            const auto product = json::refId(row, "M_Product_ID");
            const auto loc = json::refId(row, "M_Locator_ID");
            if (!product || !loc)
                continue;
            const auto warehouse = json::refId(fake.record("M_Locator", *loc), "M_Warehouse_ID");
            // Locators of the same warehouse add up: 10 on hand with 3 reserved and 5 on hand with
            // none reserved give 7 + 5 = 12. A missing quantity counts as 0, and the sum can go
            // below zero when more is reserved than on hand.
            if (warehouse)
                stock[*product][*warehouse]
                    += json::number(row, "QtyOnHand").value_or(0) - json::number(row, "QtyReserved").value_or(0);
        }
        std::vector<Json> rows;
        for (const Json &price : fake.records("M_ProductPrice")) {
            const auto productId = json::refId(price, "M_Product_ID");
            // An absent IsActive counts as active, here and for the product below, whereas an
            // absent IsSold counts as not sold.
            if (!productId || price.value("IsActive", true) == false)
                continue;
            const Json product = fake.record("M_Product", *productId);
            if (!product.is_object() || product.value("IsSold", false) != true
                || product.value("IsActive", true) == false)
                continue;
            Json byWarehouse = Json::object();
            // value() returns an empty map for a product without stock rows and, unlike
            // operator[], adds nothing to the hash. Such a product ends up with an empty JSON
            // object.
            for (auto [warehouse, qty] : stock.value(*productId).asKeyValueRange())
                byWarehouse[std::to_string(warehouse)] = qty;
            Json row = Json::object();
            row["M_ProductPrice_ID"] = fake.reference("M_ProductPrice_ID", price["id"].get<qint64>());
            row["M_Product_ID"] = fake.reference("M_Product_ID", *productId);
            row["M_PriceList_Version_ID"] = price["M_PriceList_Version_ID"];
            // A column that the product lacks is left out of the row instead of being added as
            // null.
            for (const char *column : {"AD_Client_ID", "AD_Org_ID", "Value", "Name", "SKU", "UPC", "ProductType",
                                       "M_Product_Category_ID", "C_TaxCategory_ID"})
                if (product.contains(column))
                    row[column] = product[column];
            row["PriceStd"] = price.value("PriceStd", Json(0.0));
            row["PriceList"] = price.value("PriceList", Json(0.0));
            // The quantities are stored as text and not as a nested object, so a reader has to
            // parse them again: 12 units in a warehouse with id 5 give {"5":12.0}.
            row["qtyavailablebywarehouse"] = byWarehouse.dump();
            row["IsActive"] = true;
            rows.push_back(std::move(row));
        }
        return rows;
    });

    // Bank account, terminal and its configuration.
    const qint64 bank = fake.insert("C_Bank", own({{"Name", "Banco General"}, {"RoutingNo", "71"}}));
    const qint64 bankAccount = fake.insert("C_BankAccount",
                                           own({{"Name", "Caja General"},
                                                {"C_Bank_ID", bank},
                                                {"AccountNo", "03-72-01-123456-7"},
                                                {"C_Currency_ID", 100},
                                                {"BankAccountType", "B"}}));
    // Configuration, group and receipt unit form a chain, in which each row goes in before the one
    // that points to it. The endpoint comes from the options, so the caller decides which server
    // is addressed.
    const qint64 yappyConf = fake.insert(
        "QVR_YappyConf",
        own({{"Name", "Yappy La Esquina"}, {"QVR_YappyEndPoint", s(options.yappyBaseUrl)}, {"QVR_IsYappyTest", true}}));
    const qint64 yappyGroup = fake.insert("QVR_YappyGroup",
                                          own({{"Name", "Grupo La Esquina"},
                                               {"Value", "LAESQUINA"},
                                               {"QVR_YappyConf_ID", yappyConf},
                                               {"QVR_API_Key", "demo-yappy-api-key"},
                                               {"QVR_Secret_Key", "demo-yappy-secret-key"}}));
    const qint64 receiptUnit = fake.insert(
        "QVR_YappyReceiptUnit", own({{"Name", "CAJA-01"}, {"Value", "CAJA-01"}, {"QVR_YappyGroup_ID", yappyGroup}}));
    // The earlier parts meet in the terminal, so it goes in after them: it needs the ids of both
    // document types, the bank account and the three Yappy rows, besides the constant ids.
    fake.insert("C_POS",
                own({{"id", kPosId},
                     {"Name", "Caja 1"},
                     {"SalesRep_ID", kCashierUserId},
                     {"M_PriceList_ID", kPriceListId},
                     {"C_DocType_ID", posOrder},
                     {"C_DocTypeRefund_ID", posReturn},
                     {"C_BPartnerCashTrx_ID", kCashCustomerId},
                     {"M_Warehouse_ID", kWarehouseId},
                     {"C_BankAccount_ID", bankAccount},
                     {"IsModifyPrice", false},
                     {"POS_Discount_Charge_ID", kDiscountChargeId},
                     {"QVR_YappyConf_ID", yappyConf},
                     {"QVR_YappyGroup_ID", yappyGroup},
                     {"QVR_YappyReceiptUnit_ID", receiptUnit}}));
    fake.insert("QVR_POSPrinterConfig",
                own({{"Name", "Ticket Caja 1"},
                     {"C_POS_ID", kPosId},
                     // The company block above already prints the name,
                     // address and phone: the lines add what it lacks.
                     {"Header1", "Tienda Central"},
                     {"Header2", "Abierto todos los días de 7:00 a 22:00"},
                     {"Footer1", "¡Gracias por su compra!"},
                     {"Footer2", "Conserve su ticket para cambios"}}));
    // The type letters have to be among those given to setListColumn for TenderType above; a new
    // tender needs its letter in both places.
    const struct
    {
        const char *name;
        const char *value;
        const char *type;
    } tenders[] = {
        {"Efectivo", "01", "X"},           {"Tarjeta", "02", "K"},          {"Yappy", "03", "Y"},
        {"Descuento jubilado", "04", "R"}, {"Descuento global", "05", "G"},
    };
    for (const auto &t : tenders)
        fake.insert("C_POSTenderType", own({{"Name", t.name}, {"Value", t.value}, {"TenderType", t.type}}));

    // Organisation data for the tickets, certification provider, charts.
    const qint64 orgLocation
        = addLocation(QStringLiteral("Calle 50, Edificio Esquina, local 3"), QStringLiteral("Panamá"));
    fake.insert("AD_OrgInfo",
                {{"id", kOrgId},
                 {"AD_Client_ID", kClientId},
                 {"AD_Org_ID", kOrgId},
                 {"C_Location_ID", orgLocation},
                 // The shop's one number; tickets print Phone2.
                 {"Phone", "264-0000"},
                 {"Phone2", "264-0000"},
                 {"TaxID", "155701234-2-2019"},
                 {"dv", "45"},
                 {"EMail", "ventas@laesquina.example"},
                 {"M_Warehouse_ID", kWarehouseId},
                 {"IsActive", true}});
    // The second client's organisation gets tax data but no address, phone or warehouse, so
    // readers of AD_OrgInfo also meet a sparse row.
    fake.insert("AD_OrgInfo",
                {{"id", kOtherOrgId},
                 {"AD_Client_ID", kOtherClientId},
                 {"AD_Org_ID", kOtherOrgId},
                 {"TaxID", "155709876-1-2020"},
                 {"dv", "12"},
                 {"IsActive", true}});
    const qint64 pac = fake.insert("FE_PAC",
                                   own({{"Name", "PAC Demo"},
                                        {"FE_LegalName", "Certificadora Digital Demo, S.A."},
                                        {"TaxID", "155600000-2-2015"},
                                        {"FE_Resolution", "201-1234"},
                                        {"FE_ResolutionDate", "2021-07-15T00:00:00Z"}}));
    fake.insert("FE_PAC_Config", own({{"Name", "FE Tienda Central"}, {"FE_PAC_ID", pac}}));
    // The charts carry client 0 and not the shop's client, so they are written without own().
    // Their ids are kept for seedDemoChartsAndCloses.
    const qint64 salesRepChart = fake.insert(
        "AD_Chart", {{"AD_Client_ID", 0}, {"Name", "Sales YTD By SalesRep"}, {"ChartType", "BC"}, {"IsActive", true}});
    const qint64 categoryChart = fake.insert(
        "AD_Chart",
        {{"AD_Client_ID", 0}, {"Name", "Sales Per Day By Product Category"}, {"ChartType", "PC"}, {"IsActive", true}});

    addUsers(fake);
    // Completed orders get their electronic invoice when first read.
    installFakeElectronicInvoices(fake, options.electronicInvoicesOnRead);
    // Has to come after the document types, whose rows it reads and updates.
    demoorders::seed(fake);
    seedDemoChartsAndCloses(fake, salesRepChart, categoryChart);
    seedDemoSettings(fake);
    seedDemoInvoicePayments(fake);
}

// Registers the two accounts with the fake, each as a tree of clients, roles, organisations and
// warehouses. The ids and login names are the same constants that seed puts on the AD_User rows,
// but the display names are literals repeated from the tenancy rows, so renaming a role or
// warehouse means changing both.
void DemoShop::addUsers(FakeIdempiere &fake)
{
    // A cashier of one client, role and organisation, and a back-office user
    // with two clients and several roles.
    const FakeWarehouse central{kWarehouseId, QStringLiteral("Almacén Central")};
    // Both users share this value: each of their roles in the first client leads to one
    // organisation with one warehouse.
    const FakeOrgAccess shopOrg{kOrgId, QStringLiteral("Tienda Central"), {central}};
    FakeUser cashier{kCashierUserId,
                     QString::fromLatin1(kCashierName),
                     QString::fromLatin1(kCashierPassword),
                     {{kClientId,
                       QStringLiteral("Minisúper La Esquina"),
                       {{kCashierRoleId, QStringLiteral("La Esquina Cajero"), {shopOrg}}}}}};
    // The admin has two roles in the first client and one in the second, so choosing a client also
    // decides which roles and organisations can follow. The cashier has a single option at each
    // step.
    FakeUser admin{
        kAdminUserId,
        QString::fromLatin1(kAdminName),
        QString::fromLatin1(kAdminPassword),
        {{kClientId,
          QStringLiteral("Minisúper La Esquina"),
          {{kAdminRoleId, QStringLiteral("La Esquina Administrador"), {shopOrg}},
           {kCashierRoleId, QStringLiteral("La Esquina Cajero"), {shopOrg}}}},
         {kOtherClientId,
          QStringLiteral("Distribuidora Istmo"),
          {{kOtherRoleId,
            QStringLiteral("Istmo Administrador"),
            {{kOtherOrgId, QStringLiteral("Bodega Istmo"), {{kOtherWarehouseId, QStringLiteral("Bodega Istmo")}}}}}}}}};
    fake.addUser(cashier);
    fake.addUser(admin);
}
