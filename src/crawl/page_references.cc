/*
 * Collects, in one pass over a page's start tags, every address the page refers to and, when
 * asked, hashes of the ids its fragments can name. ForEachStartTag hands each tag to a callback.
 * RoleOf picks the tag's role, and Attributes keeps the first value of each wanted attribute. The
 * role then decides which values become PageReference entries and of which source. Meta tags also
 * feed ReadMetaTag, and a refresh tag seen anywhere drops every anchor reference once the pass
 * ends. The free helpers name a resource's tag and attribute, and they read fragments for
 * FragmentNamesAnId.
 */
#include "crawl/page_references.h"

#include "crawl/href_extractor.h"
#include "crawl/href_reader.h"
#include "crawl/page_scanner.h"
#include "crawl/tag_scanner.h"
#include "text/string_table.h"

namespace quillon {
namespace {

using tags::EqualsIgnoringCase;

// The tags whose attributes the report reads, besides ids.
enum class Role : unsigned char {
  kOther,
  kAnchor,
  kImg,
  kScript,
  kIframe,
  kEmbed,
  kSource,
  kTrack,
  kAudio,
  kVideo,
  kInput,
  kObject,
  kLink,
  kForm,
};

Role RoleOf(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    Role role;
  } kRoles[] = {
      {"a", Role::kAnchor},      {"img", Role::kImg},
      {"script", Role::kScript}, {"iframe", Role::kIframe},
      {"embed", Role::kEmbed},   {"source", Role::kSource},
      {"track", Role::kTrack},   {"audio", Role::kAudio},
      {"video", Role::kVideo},   {"input", Role::kInput},
      {"object", Role::kObject}, {"link", Role::kLink},
      {"form", Role::kForm},
  };
  // The longest names in kRoles have six letters ("script", "iframe", "source", "object"), so any
  // longer tag name is kOther without a single comparison.
  if (name.size() > 6) return Role::kOther;
  for (const auto& role : kRoles) {
    if (EqualsIgnoringCase(name, role.name)) return role.role;
  }
  return Role::kOther;
}

// The attributes read, the first of each name.
struct Attributes {
  // One bit of `has` for each kept attribute; once a bit is set, Keep ignores later attributes of
  // that name.
  enum : unsigned {
    kId = 1,
    kName = 2,
    kSrc = 4,
    kSrcset = 8,
    kPoster = 16,
    kData = 32,
    kHref = 64,
    kRel = 128,
    kAction = 256
  };
  unsigned has = 0;
  std::string_view id, name, src, srcset, poster, data, href, rel, action;

  void Take(std::string_view attribute, std::string_view value) {
    // Only names of the right length are compared: a three-letter attribute is tried against "src"
    // and "rel" alone. Lengths 2, 3, 4 and 6 are the only ones any wanted name has.
    switch (attribute.size()) {
      case 2:
        Keep(attribute, "id", kId, id, value);
        break;
      case 3:
        Keep(attribute, "src", kSrc, src, value);
        Keep(attribute, "rel", kRel, rel, value);
        break;
      case 4:
        Keep(attribute, "name", kName, name, value);
        Keep(attribute, "data", kData, data, value);
        Keep(attribute, "href", kHref, href, value);
        break;
      case 6:
        Keep(attribute, "srcset", kSrcset, srcset, value);
        Keep(attribute, "poster", kPoster, poster, value);
        Keep(attribute, "action", kAction, action, value);
        break;
      default:
        break;
    }
  }
  void Keep(std::string_view attribute, std::string_view wanted, unsigned bit,
            std::string_view& out, std::string_view value) {
    // The first occurrence wins, in any letter case: for `src="a" SRC="b"`, src stays "a".
    if ((has & bit) == 0 && EqualsIgnoringCase(attribute, wanted)) {
      has |= bit;
      out = value;
    }
  }
};

// True when `rel`, split at blanks, holds a word that makes a <link> load
// its href.
bool LoadsItsHref(std::string_view rel) {
  // Each pass skips blanks, then takes one word. Trailing blanks yield an empty word, which
  // matches nothing. For rel="alternate stylesheet" the second word returns true; an empty rel
  // returns false.
  std::size_t i = 0;
  while (i < rel.size()) {
    while (i < rel.size() && tags::IsBlank(rel[i])) ++i;
    const std::size_t begin = i;
    while (i < rel.size() && !tags::IsBlank(rel[i])) ++i;
    const std::string_view word = rel.substr(begin, i - begin);
    for (std::string_view loads : {"stylesheet", "icon", "apple-touch-icon",
                                   "manifest", "preload", "modulepreload"}) {
      if (EqualsIgnoringCase(word, loads)) return true;
    }
  }
  return false;
}

}  // namespace

// Maps each resource attribute to its tag's name; srcset and poster variants share their tag with
// src.
std::string_view ResourceTagName(ResourceAttribute attribute) {
  switch (attribute) {
    case ResourceAttribute::kNone:
      return {};
    case ResourceAttribute::kImgSrc:
    case ResourceAttribute::kImgSrcset:
      return "img";
    case ResourceAttribute::kScriptSrc:
      return "script";
    case ResourceAttribute::kIframeSrc:
      return "iframe";
    case ResourceAttribute::kEmbedSrc:
      return "embed";
    case ResourceAttribute::kSourceSrc:
    case ResourceAttribute::kSourceSrcset:
      return "source";
    case ResourceAttribute::kTrackSrc:
      return "track";
    case ResourceAttribute::kAudioSrc:
      return "audio";
    case ResourceAttribute::kVideoSrc:
    case ResourceAttribute::kVideoPoster:
      return "video";
    case ResourceAttribute::kInputSrc:
      return "input";
    case ResourceAttribute::kObjectData:
      return "object";
    case ResourceAttribute::kLinkHref:
      return "link";
  }
  return {};
}

// The default arm gives "src" to every attribute not listed above it.
std::string_view ResourceAttributeName(ResourceAttribute attribute) {
  switch (attribute) {
    case ResourceAttribute::kNone:
      return {};
    case ResourceAttribute::kImgSrcset:
    case ResourceAttribute::kSourceSrcset:
      return "srcset";
    case ResourceAttribute::kVideoPoster:
      return "poster";
    case ResourceAttribute::kObjectData:
      return "data";
    case ResourceAttribute::kLinkHref:
      return "href";
    default:
      return "src";
  }
}

std::uint64_t HashId(std::string_view id) { return StringTable::Hash(id); }

std::string_view FirstLineOfRange(std::string_view fragment) {
  // "88-90" or "L88-L90": a range of lines of a source listing, whose
  // every line has an id ("88", "L88"); the listing's script marks the
  // range. rustdoc links its source pages so, tens of thousands of times.
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  // Traced: "L88-L90" splits at index 3 into "L88" and "L90"; both carry the L, both digit parts
  // pass, and "L88" is returned. "L88-90" differs in its L and yields empty, as does "88-" (an
  // empty last part) or "1-2-3" (a dash in "2-3").
  const std::size_t dash = fragment.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first = fragment.substr(0, dash);
  const std::string_view last = fragment.substr(dash + 1);
  const bool lettered = !first.empty() && first[0] == 'L';
  if (lettered != (!last.empty() && last[0] == 'L')) return {};
  if (!digits(first.substr(lettered ? 1 : 0)) ||
      !digits(last.substr(lettered ? 1 : 0))) {
    return {};
  }
  return first;
}

bool NamesTopOfPage(std::string_view fragment) {
  // OR with 0x20 turns an ASCII capital into its lower-case letter, so "TOP" and "Top" both match.
  return fragment.size() == 3 && (fragment[0] | 0x20) == 't' &&
         (fragment[1] | 0x20) == 'o' && (fragment[2] | 0x20) == 'p';
}

void ReadPageReferences(std::string_view text, PageMeta& meta,
                        std::vector<PageReference>& references,
                        std::vector<std::uint64_t>* ids) {
  // Both outputs are cleared first, so the vectors can be reused page after page.
  references.clear();
  if (ids != nullptr) ids->clear();
  bool refresh = false;
  bool anchors = false;
  // Scratch for decoding character references; keep_id runs only when `ids` is non-null. An id
  // that is empty, or empty once decoded, adds no hash.
  std::string decoded;
  const auto keep_id = [&](std::string_view id) {
    if (id.find('&') != std::string_view::npos) {
      DecodeCharacterReferencesInto(id, decoded);
      id = decoded;
    }
    if (!id.empty()) ids->push_back(HashId(id));
  };
  ForEachStartTag(text, [&](const StartTag& tag) {
    // `at` is the tag's "<", which every reference from this tag shares.
    const Role role = RoleOf(tag.name);
    const char* const at = tag.text.data();
    if (role == Role::kAnchor) {
      references.push_back({ReferenceSource::kAnchor, ResourceAttribute::kNone,
                            ExtractHref(tag.text), at});
      anchors = true;
    } else if (MayBeMetaTag(tag.name)) {
      if (internal::IsRefreshTag(tag.text)) refresh = true;
      // The flag is read before ReadMetaTag so that only the meta tag that first sets a redirect
      // adds a kRedirect reference. Its value views `meta.redirect`, so meta must outlive the
      // references.
      const bool redirected = meta.has_redirect;
      ReadMetaTag(tag, meta);
      if (!redirected && meta.has_redirect) {
        // Where the page sends its reader is checked like a link of its
        // own; the value stays where the meta keeps it while the page's
        // references are read.
        references.push_back({ReferenceSource::kRedirect,
                              ResourceAttribute::kNone, meta.redirect, at});
      }
    }
    // A tag with no role has attributes of interest only for ids; without `ids`, its attributes
    // are not parsed at all.
    if (role == Role::kOther && ids == nullptr) return;
    Attributes a;
    ForEachAttribute(tag.attributes(),
                     [&a](std::string_view name, std::string_view value) {
                       a.Take(name, value);
                     });
    if (ids != nullptr) {
      if (a.has & Attributes::kId) keep_id(a.id);
      // An anchor's name attribute is an id that a fragment can name, just like id.
      if (role == Role::kAnchor && (a.has & Attributes::kName)) keep_id(a.name);
    }
    const auto add = [&](bool has, ReferenceSource source,
                         ResourceAttribute attribute, std::string_view value) {
      if (has) references.push_back({source, attribute, value, at});
    };
    const auto resource = [&](unsigned bit, ResourceAttribute attribute,
                              std::string_view value) {
      add((a.has & bit) != 0, ReferenceSource::kResource, attribute, value);
    };
    // A srcset gives one reference per URL, in the order ForEachSrcsetUrl finds them.
    const auto srcset = [&](ResourceAttribute attribute) {
      if ((a.has & Attributes::kSrcset) == 0) return;
      ForEachSrcsetUrl(a.srcset, [&](std::string_view url) {
        references.push_back({ReferenceSource::kResource, attribute, url, at});
      });
    };
    switch (role) {
      case Role::kOther:
      case Role::kAnchor:
        break;
      case Role::kImg:
        resource(Attributes::kSrc, ResourceAttribute::kImgSrc, a.src);
        srcset(ResourceAttribute::kImgSrcset);
        break;
      case Role::kScript:
        resource(Attributes::kSrc, ResourceAttribute::kScriptSrc, a.src);
        break;
      case Role::kIframe:
        resource(Attributes::kSrc, ResourceAttribute::kIframeSrc, a.src);
        break;
      case Role::kEmbed:
        resource(Attributes::kSrc, ResourceAttribute::kEmbedSrc, a.src);
        break;
      case Role::kSource:
        resource(Attributes::kSrc, ResourceAttribute::kSourceSrc, a.src);
        srcset(ResourceAttribute::kSourceSrcset);
        break;
      case Role::kTrack:
        resource(Attributes::kSrc, ResourceAttribute::kTrackSrc, a.src);
        break;
      case Role::kAudio:
        resource(Attributes::kSrc, ResourceAttribute::kAudioSrc, a.src);
        break;
      case Role::kVideo:
        resource(Attributes::kSrc, ResourceAttribute::kVideoSrc, a.src);
        resource(Attributes::kPoster, ResourceAttribute::kVideoPoster,
                 a.poster);
        break;
      case Role::kInput:
        resource(Attributes::kSrc, ResourceAttribute::kInputSrc, a.src);
        break;
      case Role::kObject:
        resource(Attributes::kData, ResourceAttribute::kObjectData, a.data);
        break;
      case Role::kLink:
        // A link's href is a resource only when rel holds a loading word: rel="stylesheet" gives
        // kResource, rel="canonical" or no rel gives kNaming.
        add((a.has & Attributes::kHref) != 0,
            (a.has & Attributes::kRel) != 0 && LoadsItsHref(a.rel)
                ? ReferenceSource::kResource
                : ReferenceSource::kNaming,
            ResourceAttribute::kLinkHref, a.href);
        break;
      case Role::kForm:
        // A form's action is named, not loaded, and carries no resource attribute.
        add((a.has & Attributes::kAction) != 0, ReferenceSource::kNaming,
            ResourceAttribute::kNone, a.action);
        break;
    }
  });
  // The erase waits until the pass ends because a refresh tag may follow the anchors.
  // std::erase_if keeps the remaining references, including any kRedirect, in text order.
  if (refresh && anchors) {
    std::erase_if(references, [](const PageReference& r) {
      return r.source == ReferenceSource::kAnchor;
    });
  }
}

}  // namespace quillon
