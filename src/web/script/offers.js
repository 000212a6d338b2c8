
// The repaired copies offered for download, each in its row's last cell:
// at each click the save is read again, and where it no longer holds what
// was checked the offer is withdrawn. Owns no element of the page: only
// what it puts in the cell it is given.
function offersOf(words, names) {
    const { t, say, sayWith } = words;
    const { nameElement, bar } = names;

    // Copies still offered, each with its object URL once made.
    const offers = new Set();

    function withdraw(offer) {
        if (offer.url !== null)
            URL.revokeObjectURL(offer.url);
        offer.url = null;
        offer.file = null;
        offers.delete(offer);
    }

    // The name a browser gives a download where a file of that name is
    // there already: "SAVE (1).DAT".
    function renamed(name) {
        const dot = name.lastIndexOf(".");
        return dot > 0 ? name.slice(0, dot) + " (1)" + name.slice(dot) : name + " (1)";
    }

    // Offers result's copy of the save called name (in the subfolder
    // folder of the folder chosen, "" for none) in the element fate, after
    // the words before (a function giving them, or null); withdrawn(now)
    // marks the row once the save is "changed", "gone" or "changedOrGone".
    // Where result.recheck says the browser would not see the save grow,
    // the row asks for it to be chosen again if the game ran since.
    function offer(fate, name, folder, result, before, withdrawn) {
        const offered = { file: result.file, url: null };
        offers.add(offered);
        const button = document.createElement("button");
        button.type = "button";
        button.className = "download";
        say(button, () => t("download"));
        let busy = false;
        button.addEventListener("click", async () => {
            if (busy || offered.file === null)
                return;
            busy = true;
            // A large save is read again whole: a second or more a GiB.
            const working = bar();
            fate.append(working);
            const now = await result.now();
            working.remove();
            busy = false;
            if (offered.file === null)
                return; // the results were cleared meanwhile
            if (now !== "same") {
                withdraw(offered);
                const hadFocus = document.activeElement === button;
                withdrawn(now);
                if (hadFocus) {
                    fate.tabIndex = -1;
                    fate.focus();
                }
                return;
            }
            if (offered.url === null)
                offered.url = URL.createObjectURL(offered.file);
            const link = document.createElement("a");
            link.href = offered.url;
            link.download = name;
            link.hidden = true;
            fate.append(link);
            link.click();
            link.remove();
            // Where it went, and the name it must take: the browser may
            // have given it another.
            note.hidden = false;
            sayWith(note, "downloaded", { name: () => nameElement(name), renamed: () => nameElement(renamed(name)) });
        });
        const line = document.createElement("span");
        sayWith(line, folder === "" ? "putInPlace" : "putInPlaceIn",
            { name: () => nameElement(name), folder: () => nameElement(folder), download: () => button });
        const note = document.createElement("span");
        note.className = "means";
        note.setAttribute("role", "status");
        note.hidden = true;
        fate.replaceChildren();
        if (before)
            fate.append(say(document.createElement("span"), before), " ");
        fate.append(line);
        if (result.recheck)
            fate.append(" ", say(document.createElement("span"), () => t("recheckFirst")));
        fate.append(note);
    }

    // Every copy withdrawn: the results are gone.
    function reset() {
        for (const offered of Array.from(offers))
            withdraw(offered);
    }

    return Object.freeze({ offer, reset });
}
