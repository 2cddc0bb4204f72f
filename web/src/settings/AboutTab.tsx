// The app's version and updates, the maker's pages, and help.
import type { ReactNode } from "react";
import { ExternalLink } from "lucide-react";
import { backend } from "../backend";
import { useSupportStore } from "../stores/support";
import { useTexts } from "../texts/useTexts";
import { Section } from "./Page";
import { UpdateCard } from "./UpdateCard";
import { websiteHost, websitePage } from "./website";
import { Words, words } from "../texts/Words";

function open(url: string) {
  backend.openUrl(url).catch((error: unknown) => console.warn("Could not open the page", error));
}

function LinkRow({ label, hint, icon, onOpen }: { label: string; hint?: ReactNode; icon?: ReactNode; onOpen: () => void }) {
  return (
    <button
      type="button"
      className="flex min-h-12 w-full items-center gap-4 px-4 py-3 text-left hover:bg-surface-muted"
      onClick={onOpen}
    >
      <span className="min-w-0 flex-1">
        <span className="block text-sm">
          <Words text={label} />
        </span>
        {hint && <span className="mt-0.5 block text-xs text-fg-muted">{words(hint)}</span>}
      </span>
      {icon}
    </button>
  );
}

const outward = <ExternalLink className="size-4 shrink-0 text-fg-muted" aria-hidden />;

export function AboutTab() {
  const texts = useTexts();
  return (
    <>
      <UpdateCard />
      <Section>
        <LinkRow label={texts.website} hint={websiteHost()} icon={outward} onOpen={() => open(websitePage("/"))} />
        <LinkRow label={texts.privacyPolicy} icon={outward} onOpen={() => open(websitePage("/privacy"))} />
        <LinkRow label={texts.termsOfService} icon={outward} onOpen={() => open(websitePage("/terms"))} />
      </Section>
      <Section>
        <LinkRow label={texts.support} hint={texts.supportIntro} onOpen={() => useSupportStore.getState().show(true)} />
      </Section>
    </>
  );
}
