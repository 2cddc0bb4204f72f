// The web view's own context menu only where text is edited.
export function opensContextMenu(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("textarea, input") !== null;
}

export function limitContextMenu(target: Document = document): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!opensContextMenu(event.target)) event.preventDefault();
  };
  target.addEventListener("contextmenu", onContextMenu);
  return () => target.removeEventListener("contextmenu", onContextMenu);
}
