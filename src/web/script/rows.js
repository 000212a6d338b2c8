
// The results table: a row for each save, what its run's status means, the
// names as they are on disk, and the repaired copy offered for download.
function rowsOf(words) {
    const { t, say, sayWith } = words;

    // What a run's status means for the player, and what to do next.
    function meaning(result) {
        const outcome = core.outcomeOf(result.status);
        if (outcome === core.outcomes.fixed && result.file === null)
            return "meansFixedInPlace";
        return outcome ? outcome.means : "cannotRun";
    }

    // Characters that show nothing or reorder the text around them (bidi
    // overrides and isolates, zero-width characters, controls): each is
    // shown as its code, so that the name on screen reads as the name on
    // disk.
    const invisible = /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u115f\u1160\u180e\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\ufff9-\ufffb]/gu;

    // text as nodes for element, invisible characters made visible.
    function showText(element, text) {
        let at = 0;
        for (const found of text.matchAll(invisible)) {
            element.append(text.slice(at, found.index));
            const code = "U+" + found[0].codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
            const mark = document.createElement("span");
            mark.className = "invisible";
            say(mark, () => t("invisible", { code }), "title");
            mark.textContent = code;
            element.append(mark);
            at = found.index + found[0].length;
        }
        element.append(text.slice(at));
        return element;
    }

    // A save's name, isolated from the text around it, its spaces kept.
    function nameElement(name) {
        const bdi = document.createElement("bdi");
        bdi.className = "name";
        return showText(bdi, name);
    }

    // A cell of row, its column's name as its label on narrow screens.
    function cell(row, label) {
        return say(row.insertCell(), () => t("cardLabel", { label: t(label) }), "data-label");
    }

    // The message as the console shows it, without its blank lines.
    function shown(message) {
        return message.replace(/^\n+|\n+$/g, "");
    }

    // Repaired copies still offered, each with its object URL once made.
    const offers = new Set();

    function withdraw(offer) {
        if (offer.url !== null)
            URL.revokeObjectURL(offer.url);
        offer.url = null;
        offer.file = null;
        offers.delete(offer);
    }

    // A row for entry (a File, a handle, or {name, unopenable} for a
    // folder), at once and in order: the item that the page checks. folder
    // names the subfolder of a chosen folder that holds it ("" for none).
    function add(entry, folder = "") {
        $("results").hidden = false;
        $("clear").hidden = false;
        const row = $("rows").insertRow();
        cell(row, "save").append(nameElement(entry.name));
        if (folder !== "") {
            const where = document.createElement("span");
            where.className = "means";
            row.cells[0].append(sayWith(where, "inFolder", { folder: () => nameElement(folder) }));
        }
        const item = {
            entry,
            row,
            messageCell: cell(row, "message"),
            statusCell: cell(row, "status"),
            fate: cell(row, "fate"),
            // The tool's message as it prints it, in English; under it, in
            // the player's language, what it means (or what is going on).
            message: document.createElement("samp"),
            means: document.createElement("span"),
        };
        item.messageCell.className = "message";
        item.statusCell.className = "status";
        item.message.lang = "en";
        item.means.className = "means";
        item.messageCell.append(item.message, item.means);
        say(item.means, () => t("checking"));
        return item;
    }

    // key's text where the row says what is going on.
    function tell(item, key) {
        say(item.means, () => t(key));
    }

    // The row of a copy withdrawn, the save being now "changed" or "gone":
    // what the check found is struck out, as no longer true of the save,
    // and nothing says fixed or download.
    function withdrawn(item, now) {
        for (const cell of [item.message, item.statusCell]) {
            const struck = document.createElement("del");
            struck.append(...cell.childNodes);
            cell.append(struck);
        }
        item.row.className = "bad";
        say(item.means, () => t(now === "gone" ? "meansGone" : "meansChanged"));
        sayWith(item.fate, now === "gone" ? "gone" : "changed", { name: () => nameElement(item.entry.name) });
    }

    // Offers the repaired copy: at each click the save is read again, and
    // where it no longer holds what was checked the offer is withdrawn.
    function offerCopy(item, result, before) {
        if (!item.row.isConnected)
            return; // the results were cleared meanwhile
        const offer = { file: result.file, url: null };
        offers.add(offer);
        const button = document.createElement("button");
        button.type = "button";
        button.className = "download";
        say(button, () => t("download"));
        const name = item.entry.name;
        let busy = false;
        button.addEventListener("click", async () => {
            if (busy || offer.file === null)
                return;
            busy = true;
            const now = await result.now();
            busy = false;
            if (offer.file === null)
                return; // the results were cleared meanwhile
            if (now !== "same") {
                withdraw(offer);
                const hadFocus = document.activeElement === button;
                withdrawn(item, now);
                if (hadFocus) {
                    item.fate.tabIndex = -1;
                    item.fate.focus();
                }
                return;
            }
            if (offer.url === null)
                offer.url = URL.createObjectURL(offer.file);
            const link = document.createElement("a");
            link.href = offer.url;
            link.download = name;
            link.hidden = true;
            item.fate.append(link);
            link.click();
            link.remove();
        });
        const line = document.createElement("span");
        sayWith(line, "putInPlace", { name: () => nameElement(name), download: () => button });
        item.fate.replaceChildren();
        if (before)
            item.fate.append(say(document.createElement("span"), () => t(before)), " ");
        item.fate.append(line);
    }

    // Fills the row with the result of its save's run; why, where a handle
    // could not be repaired in place, the words' key that says why ("" for
    // none). Returns what became of the save, for the summary: "inPlace",
    // "copy", "healthy" or "leftAlone".
    function show(item, result, why) {
        const outcome = core.outcomeOf(result.status);
        const fixed = outcome === core.outcomes.fixed;
        item.message.replaceChildren();
        showText(item.message, shown(result.message));
        say(item.means, () => t(meaning(result)));
        item.statusCell.textContent = String(result.status);
        item.row.className = outcome && outcome.good ? "good" : "bad";
        if (fixed && result.file !== null) {
            offerCopy(item, result, why);
            return "copy";
        }
        if (fixed) {
            say(item.fate, () => t("repairedInPlace"));
            return "inPlace";
        }
        say(item.fate, () => t("leftAlone"));
        return outcome === core.outcomes.notActive ? "healthy" : "leftAlone";
    }

    // The row of a save whose run could not start (error.reason, where
    // given, the words' key that says why).
    function failed(item, error) {
        say(item.means, () => t(error.reason || "cannotRun", { max: error.max }));
        say(item.fate, () => t("leftAlone"));
        return "leftAlone";
    }

    // Every row gone, and every copy offered with it.
    function clear() {
        for (const offer of Array.from(offers))
            withdraw(offer);
        $("rows").replaceChildren();
        $("results").hidden = true;
    }

    return Object.freeze({ add, tell, show, failed, clear, nameElement });
}
