// The "dark" class on the document follows the system's colour scheme, live.
export function followColorScheme(root: HTMLElement = document.documentElement, media = window.matchMedia): () => void {
  const query = media("(prefers-color-scheme: dark)");
  const apply = () => root.classList.toggle("dark", query.matches);
  apply();
  query.addEventListener("change", apply);
  return () => query.removeEventListener("change", apply);
}
