// The app's version and updates, the maker's pages, and help.
import type { ReactNode } from "react";
import { ExternalLink } from "lucide-react";
import { backend } from "../backend";
import { useTexts } from "../texts/useTexts";
import { Row, Section } from "./Page";
import { websiteHost, websitePage } from "./website";

function open(url: string) {
  backend.openUrl(url).catch((error: unknown) => console.warn("Could not open the page", error));
}

function LinkRow({ label, hint, onOpen }: { label: string; hint?: ReactNode; onOpen: () => void }) {
  return (
    <button type="button" className="block w-full text-left hover:bg-surface-muted" onClick={onOpen}>
      <Row label={label} hint={hint}>
        <ExternalLink className="size-4 text-fg-muted" aria-hidden />
      </Row>
    </button>
  );
}

export function AboutTab() {
  const texts = useTexts();
  return (
    <>
      <Section>
        <LinkRow label={texts.website} hint={websiteHost()} onOpen={() => open(websitePage("/"))} />
        <LinkRow label={texts.privacyPolicy} onOpen={() => open(websitePage("/privacy"))} />
        <LinkRow label={texts.termsOfService} onOpen={() => open(websitePage("/terms"))} />
      </Section>
    </>
  );
}
