// The saves folder the player chose, kept as its handle in this page's
// IndexedDB, in this browser alone: nothing of it leaves the computer.
// Each call opens the database and closes it again.
// Kept only where the page has an origin of its own (http or https): every
// page opened from the disk shares one storage (Chromium's file://), or
// has none that is its own, and another HTML file there would find the
// handle and list the folder without asking. canKeep says which.
function keptFolderOf(databases) {
    const database = "tovra";
    const store = "folder";
    const key = "saves";
    const canKeep = /^https?:$/.test(window.location.protocol) && window.origin !== "null";

    function open() {
        return new Promise((resolve, reject) => {
            const request = databases.open(database, 1);
            request.onupgradeneeded = () => request.result.createObjectStore(store);
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
            request.onblocked = () => reject(new Error("the page's storage is in use by another tab"));
        });
    }

    // One request on the store, in a transaction of mode; resolves to its
    // result once the transaction is done.
    async function use(mode, call) {
        const db = await open();
        try {
            return await new Promise((resolve, reject) => {
                const transaction = db.transaction(store, mode);
                const request = call(transaction.objectStore(store));
                transaction.oncomplete = () => resolve(request.result);
                transaction.onerror = () => reject(transaction.error);
                transaction.onabort = () => reject(transaction.error);
            });
        } finally {
            db.close();
        }
    }

    // Resolves to whether the handle was kept: a browser that keeps no
    // storage (a private window of some) says no.
    async function keep(handle) {
        try {
            await use("readwrite", (folders) => folders.put(handle, key));
            return true;
        } catch (error) {
            return false;
        }
    }

    // The handle kept, or null.
    async function find() {
        try {
            const handle = await use("readonly", (folders) => folders.get(key));
            return handle && handle.kind === "directory" ? handle : null;
        } catch (error) {
            return null;
        }
    }

    // Nothing of the folder is left: the whole database goes. Resolves to
    // whether it went (blocked by another tab of the page, it goes once
    // that tab lets go).
    function forget() {
        return new Promise((resolve) => {
            const request = databases.deleteDatabase(database);
            request.onsuccess = () => resolve(true);
            request.onerror = () => resolve(false);
        });
    }

    return Object.freeze({ canKeep, keep, find, forget });
}
