// The sidebar's search; Escape empties it (and, once empty, is left to the
// panel around it, which it closes).
import { Search } from "lucide-react";
import { useTexts } from "../texts/useTexts";

export function SearchField({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const t = useTexts();
  return (
    <div className="relative mx-2">
      <Search className="pointer-events-none absolute top-1/2 left-2 size-4 -translate-y-1/2 text-fg-faint" aria-hidden />
      <input
        type="text"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Escape" || value === "") return;
          event.preventDefault();
          onChange("");
        }}
        aria-label={t.search}
        placeholder={t.search}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        className="h-8 w-full rounded-md border border-line bg-surface pr-2 pl-8 text-sm placeholder:text-fg-faint"
      />
    </div>
  );
}
