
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

    // key's text; a reason why the save itself was not changed says so
    // first.
    function text(key) {
        return ["notAllowed", "notWritten", "changedSince"].includes(key) ? t("notChanged", { why: t(key) }) : t(key);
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

    // The rows go in groups of a hundred, a body of the table each: the
    // browser keeps track of what is on screen a group at a time, where
    // row by row it would spend most of each frame on that.
    function body() {
        const bodies = $("rows").tBodies;
        const last = bodies[bodies.length - 1];
        return last && last.rows.length < 100 ? last : $("rows").createTBody();
    }

    // A row for entry (a File, a handle, or {name, unopenable} for a
    // folder), at once and in order: the item that the page checks. folder
    // names the subfolder of a chosen folder that holds it ("" for none).
    function add(entry, folder = "") {
        $("results").hidden = false;
        $("clear").hidden = false;
        const row = body().insertRow();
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
        item.ended = true;
        say(item.means, () => t(key));
    }

    // The row of a copy withdrawn, the save being now "changed", "gone" or
    // "changedOrGone" (where the browser does not tell which): what the
    // check found is struck out, as no longer true of the save, and nothing
    // says fixed or download.
    function withdrawn(item, now) {
        for (const cell of [item.message, item.statusCell]) {
            const struck = document.createElement("del");
            struck.append(...cell.childNodes);
            cell.append(struck);
        }
        item.row.className = "bad";
        const why = { gone: ["meansGone", "gone"], changedOrGone: ["meansChangedOrGone", "changedOrGone"] }[now]
            ?? ["meansChanged", "changed"];
        say(item.means, () => t(why[0]));
        sayWith(item.fate, why[1], { name: () => nameElement(item.entry.name) });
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
            // A large save is read again whole: a second or more a GiB.
            const working = bar();
            item.fate.append(working);
            const now = await result.now();
            working.remove();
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
            item.fate.append(say(document.createElement("span"), () => text(before)), " ");
        item.fate.append(line);
        if (result.recheck)
            item.fate.append(" ", say(document.createElement("span"), () => t("recheckFirst")));
    }

    // What the rows are to show, applied together, so that many saves cost
    // a layout a batch rather than one a row. Each batch waits at least a
    // tenth of a second, and eight times as long as the last took to apply
    // and lay out, so that this stays a small part of the time however
    // many the rows; a batch stops after 25 ms, so that the page keeps
    // moving, and the rest waits for the next.
    let fills = [];
    let flushed = null;
    let next = 0;

    function flush() {
        const start = performance.now();
        let done = 0;
        while (done < fills.length && performance.now() - start < 25)
            fills[done++]();
        fills = fills.slice(done);
        void $("rows").offsetHeight; // laid out now, to be timed
        const took = performance.now() - start;
        next = performance.now() + Math.max(100, 8 * took);
        if (fills.length > 0) {
            setTimeout(flush, next - performance.now());
            return;
        }
        const all = flushed;
        flushed = null;
        all.resolve();
    }

    // show() once its batch is applied; resolves then.
    function later(show) {
        fills.push(show);
        if (flushed === null) {
            let resolve;
            flushed = { promise: new Promise((r) => (resolve = r)), resolve: () => resolve() };
            setTimeout(flush, Math.max(0, next - performance.now()));
        }
        return flushed.promise;
    }

    // Resolves once everything asked of the rows so far is shown.
    function shownAll() {
        return flushed === null ? Promise.resolve() : flushed.promise;
    }

    // A bar that moves, for what takes a while.
    function bar() {
        return say(document.createElement("progress"), () => t("checking"), "aria-label");
    }

    // While the row's save is read or written (a large save repaired in
    // place takes seconds), the row shows a bar that moves, unless its
    // end is shown first.
    function working(item) {
        item.ended = false;
        later(() => item.ended || item.means.append(bar()));
    }

    // Fills the row with the result of its save's run; why, where a handle
    // could not be repaired in place, the words' key that says why ("" for
    // none). Returns what became of the save, for the summary: "inPlace",
    // "copy", "healthy" or "leftAlone"; the row shows it with its batch.
    function show(item, result, why) {
        item.ended = true;
        const outcome = core.outcomeOf(result.status);
        const fixed = outcome === core.outcomes.fixed;
        later(() => {
            item.message.replaceChildren();
            showText(item.message, shown(result.message));
            say(item.means, () => text(meaning(result)));
            item.statusCell.textContent = String(result.status);
            item.row.className = outcome && outcome.good ? "good" : "bad";
            if (fixed && result.file !== null)
                offerCopy(item, result, why);
            else
                say(item.fate, () => t(fixed ? "repairedInPlace" : "leftAlone"));
        });
        if (fixed)
            return result.file !== null ? "copy" : "inPlace";
        return outcome === core.outcomes.notActive ? "healthy" : "leftAlone";
    }

    // The row of a save whose run could not start (error.reason, where
    // given, the words' key that says why).
    function failed(item, error) {
        item.ended = true;
        later(() => {
            say(item.means, () => t(error.reason || "cannotRun", { max: error.max }));
            say(item.fate, () => t("leftAlone"));
        });
        return "leftAlone";
    }

    // Every row gone, and every copy offered with it.
    function clear() {
        for (const offer of Array.from(offers))
            withdraw(offer);
        for (const body of Array.from($("rows").tBodies))
            body.remove();
        $("results").hidden = true;
    }

    return Object.freeze({ add, tell, working, show, failed, shownAll, clear, nameElement });
}
