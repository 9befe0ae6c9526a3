/*
 * Words the product, price and category forms in Spanish and English, including what the user is
 * told when a request was sent but its outcome is unknown. A product and its price are reported
 * separately, since one may exist on the server without the other. The recurring pattern is to
 * lock what was sent, look for it on the next save, and create again only if it is not found. Both
 * tables have the same keys in the same order and the same {time} markers. The promises made here
 * have to match what the saving code does.
 */
#include "shared/localization/text_tables.h"

// Texts of the product list, creation and edit screens.
namespace {
// The uncertain cases form a sequence. MayExist means that the answer did not arrive;
// MayStillAppear means that a look-up did not find the item yet and nothing was sent; LookUpFailed
// means that the look-up itself failed and nothing was created. {time} is the earliest moment for
// another try and follows "las", so its value is a bare clock time: "desde las 14:30 se comprobará
// de nuevo al guardar". productWithoutPrice is more certain: the product is known to exist, and
// the next save writes only the price.
const TextEntry productsEs[] = {
    {"searchProducts", "Buscar productos"},
    {"categories", "Categorías"},
    {"syncProducts", "Sincronizar productos"},
    {"exist", "Existencia"},
    {"updatingStock", "Actualizando existencia…"},
    {"name", "Nombre"},
    {"newCategory", "Nueva Categoría"},
    {"confirmCreateCategory", "¿Seguro que desea crear esta categoría de producto?"},
    {"newProduct", "Nuevo producto"},
    {"code", "Código"},
    {"upc", "UPC"},
    {"productType", "Tipo de Producto"},
    {"productCategory", "Categoría de producto"},
    {"taxCategory", "Categoría de impuesto"},
    {"price", "Precio"},
    {"confirmCreateProduct", "¿Está seguro de que desea crear el producto?"},
    {"productCreatedSuccessfully", "Producto creado con éxito."},
    {"errorCreatingProduct", "Error al crear el producto."},
    {"productDetail", "Detalle de producto"},
    {"updateProduct", "Actualizar producto"},
    {"confirmUpdateProduct", "¿Está seguro de que desea actualizar el producto?"},
    {"productUpdatedSuccessfully", "Producto actualizado con éxito."},
    {"errorUpdatingProduct", "Error al actualizar el producto."},
    {"productMayExist",
     "No llegó la respuesta del servidor: el producto puede haberse creado. Lo enviado queda bloqueado hasta "
     "saberlo; al guardar de nuevo se busca antes de crearlo otra vez."},
    {"productWithoutPrice",
     "El producto existe en el servidor sin su precio: sus datos quedan bloqueados tal como se enviaron. Al "
     "guardar de nuevo se escribe solo el precio."},
    {"productLookUpFailed",
     "No se pudo comprobar en el servidor lo que ya se guardó: no se creó nada. Lo enviado sigue bloqueado. "
     "Inténtelo de nuevo."},
    {"productMayStillAppear",
     "El producto enviado antes aún puede aparecer en el servidor: no se envió nada. Los datos quedan "
     "bloqueados; desde las {time} se comprobará de nuevo al guardar."},
    {"productPriceMayExist",
     "El producto existe; no llegó la respuesta de su precio: puede haberse creado. Sus datos y su precio quedan "
     "bloqueados tal como se enviaron; al guardar de nuevo se busca antes de crearlo otra vez."},
    {"productPriceMayStillAppear",
     "El precio enviado antes aún puede aparecer en el servidor: no se envió nada. Los datos y el precio quedan "
     "bloqueados; desde las {time} se comprobará de nuevo al guardar."},
    {"productSentWithOtherValues",
     "Este producto ya se envió con los datos que ahora muestra el formulario; quedan bloqueados hasta "
     "confirmarlo. Guarde de nuevo para terminarlo."},
    {"productMayBeUpdated",
     "No llegó la respuesta del servidor: los cambios pueden haberse guardado. El formulario los conserva."},
    {"productUpdateWaits",
     "Los cambios anteriores aún pueden llegar al servidor: no se envió nada. Se podrá guardar desde las "
     "{time}."},
    {"productPriceNotUpdated", "El producto se actualizó, pero no se pudo actualizar su precio."},
    {"productPriceUpdateWaits",
     "El producto se actualizó, pero su precio no: un precio enviado antes aún puede llegar al servidor. Se "
     "podrá guardar desde las {time}."},
    {"categoryMayExist",
     "No llegó la respuesta del servidor: la categoría puede haberse creado. Su nombre queda bloqueado; al guardar "
     "de nuevo se busca antes de crearla otra vez."},
    {"categoryMayStillAppear",
     "La categoría enviada antes aún puede aparecer en el servidor: no se envió nada. Su nombre queda bloqueado; "
     "desde las {time} se comprobará de nuevo al guardar."},
    {"categoryLookUpFailed",
     "No se pudo comprobar en el servidor si la categoría enviada antes ya existe: no se creó nada. Su nombre "
     "queda bloqueado; al guardar de nuevo se comprueba otra vez."},
    {"productPriceRecorded",
     "El precio de este producto ya se envió, o ya está en el servidor, con el importe que ahora muestra el "
     "formulario; queda bloqueado y no se escribe otro encima. Guarde de nuevo para terminarlo."},
    // Any catalogue write (product, price, category, customer, or an edit).
    {"catalogueSendNotRecorded", "No se pudo anotar el envío en este equipo: no se envió nada."},
};
// Edits are handled differently from creations: productMayBeUpdated keeps the changes in the form
// without speaking of a lock, and productUpdateWaits holds back a new save until {time}, because
// the earlier changes could still arrive after it. productPriceNotUpdated and
// productPriceUpdateWaits both mean that the product was updated and its price was not, but only
// the second gives a waiting time, as an earlier price may still be on its way.
// productSentWithOtherValues and productPriceRecorded tell the user that the form now shows the
// values already sent, which may differ from those just typed.
const TextEntry productsEn[] = {
    {"searchProducts", "Search products"},
    {"categories", "Categories"},
    {"syncProducts", "Sync products"},
    {"exist", "Exist"},
    {"updatingStock", "Updating stock…"},
    {"name", "Name"},
    {"newCategory", "New Category"},
    {"confirmCreateCategory", "Are you sure you want to create this product category?"},
    {"newProduct", "New Product"},
    {"code", "Code"},
    {"upc", "UPC"},
    {"productType", "Product Type"},
    {"productCategory", "Product Category"},
    {"taxCategory", "Tax Category"},
    {"price", "Price"},
    {"confirmCreateProduct", "Are you sure you want to create the product?"},
    {"productCreatedSuccessfully", "Product created successfully."},
    {"errorCreatingProduct", "Error creating product."},
    {"productDetail", "Product Detail"},
    {"updateProduct", "Update Product"},
    {"confirmUpdateProduct", "Are you sure you want to update the product?"},
    {"productUpdatedSuccessfully", "Product updated successfully."},
    {"errorUpdatingProduct", "Error updating product."},
    {"productMayExist",
     "The server's answer did not arrive: the product may have been created. What was sent stays locked until "
     "that is known; saving again looks for it before creating it again."},
    {"productWithoutPrice",
     "The product exists on the server without its price: its details stay locked as they were sent. Saving "
     "again writes only the price."},
    {"productLookUpFailed",
     "Could not check on the server what was already saved: nothing was created. What was sent stays locked. "
     "Try again."},
    {"productMayStillAppear",
     "The product sent before may still appear on the server: nothing was sent. Its details stay locked; "
     "from {time} saving checks again."},
    {"productPriceMayExist",
     "The product exists; its price's answer did not arrive: it may have been created. Its details and price "
     "stay locked as they were sent; saving again looks for it before creating it again."},
    {"productPriceMayStillAppear",
     "The price sent before may still appear on the server: nothing was sent. The details and the price stay "
     "locked; from {time} saving checks again."},
    {"productSentWithOtherValues",
     "This product was already sent with the details the form now shows; they stay locked until it is "
     "settled. Save again to finish it."},
    {"productMayBeUpdated",
     "The server's answer did not arrive: the changes may have been saved. The form keeps them."},
    {"productUpdateWaits",
     "The earlier changes may still reach the server: nothing was sent. Saving is possible from {time}."},
    {"productPriceNotUpdated", "The product was updated, but its price could not be updated."},
    {"productPriceUpdateWaits",
     "The product was updated, but not its price: a price sent earlier may still reach the server. Saving is "
     "possible from {time}."},
    {"categoryMayExist",
     "The server's answer did not arrive: the category may have been created. Its name stays locked; saving "
     "again looks for it before creating it again."},
    {"categoryMayStillAppear",
     "The category sent before may still appear on the server: nothing was sent. Its name stays locked; from "
     "{time} saving checks again."},
    {"categoryLookUpFailed",
     "Could not check on the server whether the category sent before already exists: nothing was created. "
     "Its name stays locked; saving again checks once more."},
    {"productPriceRecorded",
     "This product's price was already sent, or is already on the server, with the amount the form now shows; "
     "it stays locked and no other is written over it. Save again to finish it."},
    // Any catalogue write (product, price, category, customer, or an edit).
    {"catalogueSendNotRecorded", "The send could not be noted on this terminal: nothing was sent."},
};
} // namespace

// catalogueSendNotRecorded, the last entry of both tables, also serves customer and category
// writes, so its wording must not mention products. It tells the user that the send could not be
// noted locally and that nothing left the terminal, which means that no look-up on the server is
// needed before trying again.
QUENFOLD_TEXT_SLICE(products)
